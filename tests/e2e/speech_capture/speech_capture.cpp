// Test stand-in for the screen reader's controller client. It exports the
// three functions the program looks up and appends every spoken text as one
// UTF-8 line to the file named by VANTERLOOK_TEST_SPEECH_LOG. Never shipped.
//
// As a screen reader reads a question box aloud, it also writes each box
// the program shows, with its keys, and the button that answered it, to the
// file named by VANTERLOOK_TEST_QUESTION_LOG: lines "[question] CAPTION:
// TEXT Keys: Y Yes, N No; Enter Yes." and "[answer] No".

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <set>
#include <string>

namespace {

std::wstring log_path(const wchar_t* variable = L"VANTERLOOK_TEST_SPEECH_LOG") {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(variable, buffer, 4096);
  if (n == 0 || n >= 4096) return {};
  return std::wstring(buffer, n);
}

void append_line(const std::wstring& text, const wchar_t* variable = L"VANTERLOOK_TEST_SPEECH_LOG") {
  std::wstring path = log_path(variable);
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

constexpr const wchar_t* kQuestionLog = L"VANTERLOOK_TEST_QUESTION_LOG";

std::wstring window_text(HWND w) {
  wchar_t buffer[2048];
  int n = GetWindowTextW(w, buffer, 2048);
  return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::wstring class_of(HWND w) {
  wchar_t buffer[64];
  int n = GetClassNameW(w, buffer, 64);
  return std::wstring(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A button's label without its mnemonic mark.
std::wstring label_of(HWND button) {
  std::wstring label;
  for (wchar_t c : window_text(button)) {
    if (c != L'&') label += c;
  }
  return label;
}

std::set<HWND> g_boxes;  // boxes read out, until destroyed
HHOOK g_cbt = nullptr;
HHOOK g_calls = nullptr;

struct BoxText {
  std::wstring text;
  std::wstring keys;
  HWND first_button = nullptr;
  HWND default_button = nullptr;
};

BOOL CALLBACK read_child(HWND child, LPARAM data) {
  BoxText& box = *reinterpret_cast<BoxText*>(data);
  const std::wstring kind = class_of(child);
  const std::wstring text = window_text(child);
  if (text.empty()) return TRUE;
  if (_wcsicmp(kind.c_str(), L"Static") == 0) {
    if (!box.text.empty()) box.text += L' ';
    box.text += text;
  } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
    if (box.first_button == nullptr) box.first_button = child;
    if ((GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) box.default_button = child;
    const std::size_t mark = text.find(L'&');
    if (mark != std::wstring::npos && mark + 1 < text.size()) {
      if (!box.keys.empty()) box.keys += L", ";
      box.keys += static_cast<wchar_t>(towupper(text[mark + 1]));
      box.keys += L' ';
      box.keys += label_of(child);
    }
  }
  return TRUE;
}

void read_out_box(HWND box) {
  if (g_boxes.count(box) != 0 || class_of(box) != L"#32770") return;
  g_boxes.insert(box);
  BoxText read;
  EnumChildWindows(box, read_child, reinterpret_cast<LPARAM>(&read));
  std::wstring line = L"[question] " + window_text(box) + L": " + read.text + L" Keys: " + read.keys;
  // Enter presses the default button: the dialog's own, else the one drawn
  // as default, else the first (a box's default unless it names another).
  HWND enter = read.default_button != nullptr ? read.default_button : read.first_button;
  const LRESULT def = SendMessageW(box, DM_GETDEFID, 0, 0);
  if (HIWORD(def) == DC_HASDEFID && GetDlgItem(box, LOWORD(def)) != nullptr)
    enter = GetDlgItem(box, LOWORD(def));
  if (enter != nullptr) line += L"; Enter " + label_of(enter);
  append_line(line + L".", kQuestionLog);
}

LRESULT CALLBACK on_cbt(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) read_out_box(reinterpret_cast<HWND>(wparam));
  if (code == HCBT_DESTROYWND) g_boxes.erase(reinterpret_cast<HWND>(wparam));
  return CallNextHookEx(g_cbt, code, wparam, lparam);
}

LRESULT CALLBACK on_call(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const CWPSTRUCT& call = *reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (call.message == WM_COMMAND && HIWORD(call.wParam) == BN_CLICKED && g_boxes.count(call.hwnd) != 0) {
      if (HWND button = GetDlgItem(call.hwnd, LOWORD(call.wParam))) {
        append_line(L"[answer] " + label_of(button), kQuestionLog);
      }
    }
  }
  return CallNextHookEx(g_calls, code, wparam, lparam);
}

// On the program's user-interface thread, which loads this library and
// asks it first.
void watch_question_boxes() {
  if (g_cbt != nullptr || log_path(kQuestionLog).empty()) return;
  g_cbt = SetWindowsHookExW(WH_CBT, on_cbt, nullptr, GetCurrentThreadId());
  g_calls = SetWindowsHookExW(WH_CALLWNDPROC, on_call, nullptr, GetCurrentThreadId());
}

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
  watch_question_boxes();
  return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
  watch_question_boxes();
  append_line(text ? std::wstring(text) : std::wstring());
  return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
  append_line(L"[cancel speech]");
  return 0;
}
}
