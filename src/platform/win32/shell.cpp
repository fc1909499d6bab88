/*
 * Starts Explorer with an address and opens documents with their associated program. Both methods
 * convert UTF-8 to UTF-16 first and report only whether the launch succeeded.
 */
#include "platform/win32/shell.hpp"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/utf16.hpp"

namespace vl::win32 {

bool Win32Shell::start_explorer(std::string_view address) {
  // By its full path in the Windows folder: a bare name would also be looked
  // for in the current folder.
  std::vector<wchar_t> folder(MAX_PATH + 1);
  UINT n = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  // When the buffer is too small, n is the size required rather than a length.
  if (n == 0 || n >= folder.size()) return false;
  std::wstring program = std::wstring(folder.data(), n) + L"\\explorer.exe";
  std::wstring command_line = L"\"" + program + L"\" " + to_utf16(address);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer because CreateProcessW may modify it.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Closing these handles does not end Explorer.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool Win32Shell::open_document(std::string_view path) {
  const std::wstring file = to_utf16(path);
  HINSTANCE result = ShellExecuteW(owner_, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a number disguised as a handle; values up to 32 are errors.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace vl::win32
