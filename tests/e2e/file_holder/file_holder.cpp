// Test helper: holds a file open for reading as a backup tool or a virus
// scanner does, until it is killed or SECONDS pass. Writes "held" to stdout
// once the file is open. SHARE names what the holder lets others do
// meanwhile: "rw" (the default) reading and writing but not deleting or
// renaming over it, any of the letters r, w and d (delete), or "-" for
// nothing at all. Never shipped.
//
//   file_holder FILE SECONDS [SHARE]

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (argc == 4) {
    share = 0;
    for (const wchar_t* c = argv[3]; *c != L'\0'; ++c) {
      if (*c == L'r')
        share |= FILE_SHARE_READ;
      else if (*c == L'w')
        share |= FILE_SHARE_WRITE;
      else if (*c == L'd')
        share |= FILE_SHARE_DELETE;
      else if (*c != L'-')
        return 2;
    }
  }
  HANDLE file =
      CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10) * 1000));
  CloseHandle(file);
  return 0;
}
