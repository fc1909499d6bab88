// Test stand-in for the screen reader's controller client. It exports the
// three functions the program looks up and appends every spoken text as one
// UTF-8 line to the file named by VANTERLOOK_TEST_SPEECH_LOG. Never shipped.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring log_path() {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(L"VANTERLOOK_TEST_SPEECH_LOG", buffer, 4096);
  if (n == 0 || n >= 4096) return {};
  return std::wstring(buffer, n);
}

void append_line(const std::wstring& text) {
  std::wstring path = log_path();
  if (path.empty()) return;
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                      nullptr);
  // A spoken text may hold line ends; the log keeps one text a line.
  for (char& c : utf8) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  utf8 += '\n';
  FILE* f = _wfopen(path.c_str(), L"ab");
  if (!f) return;
  fwrite(utf8.data(), 1, utf8.size(), f);
  fclose(f);
}

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() { return 0; }

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
  append_line(text ? std::wstring(text) : std::wstring());
  return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
  append_line(L"[cancel speech]");
  return 0;
}
}
