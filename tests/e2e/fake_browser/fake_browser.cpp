// Test helper: the "default browser" of the scenarios under Wine. It opens
// nothing; it appends the document it was asked to open, as one UTF-8 line,
// to the file named by VANTERLOOK_TEST_BROWSER_LOG. Never shipped.

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/utf16.hpp"

int wmain(int argc, wchar_t** argv) {
  const wchar_t* log = _wgetenv(L"VANTERLOOK_TEST_BROWSER_LOG");
  if (log == nullptr || argc < 2) return 2;
  FILE* out = _wfopen(log, L"ab");
  if (out == nullptr) return 3;
  const std::string line = vl::win32::to_utf8(argv[1]) + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  return 0;
}
