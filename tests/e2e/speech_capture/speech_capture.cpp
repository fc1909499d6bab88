// Test stand-in for the screen reader's controller client. It exports the
// three functions the program looks up and appends every spoken text as one
// UTF-8 line to the file named by VANTERLOOK_TEST_SPEECH_LOG. Never shipped.
//
// As a screen reader reads a question box aloud, it also writes each box
// the program shows, with its keys, and the button that answered it, to the
// file named by VANTERLOOK_TEST_QUESTION_LOG: lines "[question] CAPTION:
// TEXT Keys: Y Yes, N No; Enter Yes." and "[answer] No".
//
// As a screen reader follows the focus, it writes to the file named by
// VANTERLOOK_TEST_FOCUS_LOG the name and role of each control the focus
// reaches, from the system's focus events ("[focus] Find, button"), an
// edit's text then ("[text] Seattle"; its caret's line when it has many),
// and a focused list box's selected row whenever it changes ("[row] Cafe,
// 2 of 3"). Wine's list boxes raise no event for their rows, so the row is
// read from the list box itself each time the window takes a message.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <set>
#include <string>

#include "../accessible_name.hpp"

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
std::wstring without_mark(const std::wstring& text) {
  std::wstring label;
  for (wchar_t c : text) {
    if (c != L'&') label += c;
  }
  return label;
}
std::wstring label_of(HWND button) { return without_mark(window_text(button)); }

std::set<HWND> g_boxes;  // boxes read out, until destroyed
HHOOK g_cbt = nullptr;
HHOOK g_calls = nullptr;
HHOOK g_messages = nullptr;
bool g_started = false;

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

constexpr const wchar_t* kFocusLog = L"VANTERLOOK_TEST_FOCUS_LOG";

std::wstring role_of(HWND w) {
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  if (vl::e2e::has_class(w, L"ListBox")) return L"list";
  if (vl::e2e::has_class(w, L"Edit")) return (style & ES_READONLY) ? L"edit, read only" : L"edit";
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      return L"check box";
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return L"radio button";
    default:
      return L"button";
  }
}

// What a screen reader reads of an edit on focus: all of a one-line edit,
// the caret's line of one with many.
std::wstring edit_text(HWND edit) {
  std::wstring text = vl::e2e::control_text(edit);
  if ((GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE) == 0) return text;
  const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0);
  const auto start = static_cast<std::size_t>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  const auto length = static_cast<std::size_t>(SendMessageW(edit, EM_LINELENGTH, start, 0));
  return start < text.size() ? text.substr(start, length) : std::wstring();
}

struct RowHeard {
  HWND list = nullptr;
  LRESULT index = LB_ERR;
  std::wstring text;
};
RowHeard g_row_heard;

// The focused list box's selected row, unless it was the last one read
// (always when the focus has just come to it).
void read_row(HWND list, bool on_focus) {
  const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return;
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const LRESULT got =
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  if (!on_focus && list == g_row_heard.list && index == g_row_heard.index && text == g_row_heard.text) return;
  g_row_heard = {list, index, text};
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  append_line(L"[row] " + text + L", " + std::to_wstring(index + 1) + L" of " + std::to_wstring(count),
              kFocusLog);
}

void CALLBACK on_focus(HWINEVENTHOOK, DWORD event, HWND w, LONG object, LONG child, DWORD, DWORD) {
  if (event != EVENT_OBJECT_FOCUS || object != OBJID_CLIENT || child != CHILDID_SELF || w == nullptr) return;
  const bool list = vl::e2e::has_class(w, L"ListBox");
  const bool edit = vl::e2e::has_class(w, L"Edit");
  if (!list && !edit && !vl::e2e::has_class(w, L"Button")) return;
  append_line(L"[focus] " + without_mark(vl::e2e::accessible_name(w)) + L", " + role_of(w), kFocusLog);
  if (edit) {
    const std::wstring text = edit_text(w);
    append_line(L"[text] " + (text.empty() ? std::wstring(L"blank") : text), kFocusLog);
  }
  if (list) read_row(w, true);
}

LRESULT CALLBACK on_message_taken(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    HWND focus = GetFocus();
    if (focus != nullptr && vl::e2e::has_class(focus, L"ListBox")) read_row(focus, false);
  }
  return CallNextHookEx(g_messages, code, wparam, lparam);
}

// On the program's user-interface thread, which loads this library and
// asks it first.
void start_watching() {
  if (g_started) return;
  g_started = true;
  if (!log_path(kQuestionLog).empty()) {
    g_cbt = SetWindowsHookExW(WH_CBT, on_cbt, nullptr, GetCurrentThreadId());
    g_calls = SetWindowsHookExW(WH_CALLWNDPROC, on_call, nullptr, GetCurrentThreadId());
  }
  if (!log_path(kFocusLog).empty()) {
    // In context, so each focus is read at once, in order with the rows.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&on_focus), &self);
    if (!SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, self, on_focus, GetCurrentProcessId(), 0,
                         WINEVENT_INCONTEXT))
      SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, on_focus, GetCurrentProcessId(), 0,
                      WINEVENT_OUTOFCONTEXT);
    g_messages = SetWindowsHookExW(WH_GETMESSAGE, on_message_taken, nullptr, GetCurrentThreadId());
  }
}

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long __stdcall nvdaController_testIfRunning() {
  start_watching();
  return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_speakText(const wchar_t* text) {
  start_watching();
  append_line(text ? std::wstring(text) : std::wstring());
  return 0;
}

__declspec(dllexport) unsigned long __stdcall nvdaController_cancelSpeech() {
  append_line(L"[cancel speech]");
  return 0;
}
}
