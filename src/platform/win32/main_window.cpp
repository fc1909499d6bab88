/*
 * Builds the main window and its controls from a table and lets the rest of the program work with
 * them by control name and UTF-8 text, converting to window handles and UTF-16 at this boundary.
 * The create method must succeed first, since it fills the handle array that the other methods
 * look controls up in. The window procedure finds its object through a pointer stored in the
 * window, reposts commands to the message queue, and saves and restores the focused control as the
 * window loses and regains activation.
 */
#include "platform/win32/main_window.hpp"

#include <algorithm>
#include <string>

#include "platform/win32/utf16.hpp"
#include "shell/startup.hpp"

namespace vl::win32 {

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

namespace {

constexpr wchar_t kWindowClass[] = L"VanterlookWindow";

const wchar_t* class_name(ui::ControlClass cls) {
  switch (cls) {
    case ui::ControlClass::Static:
      return L"STATIC";
    case ui::ControlClass::Button:
      return L"BUTTON";
    case ui::ControlClass::Edit:
      return L"EDIT";
    case ui::ControlClass::ListBox:
      return L"LISTBOX";
  }
  return L"STATIC";
}

// Maps the toolkit-neutral flags to Win32 style bits. The low bits mean different things to each
// control class: LBS_NOTIFY has the same value as ES_CENTER, so a flag must only be given to the
// class it is meant for.
DWORD window_style(std::uint32_t style) {
  DWORD out = 0;
  if (style & ui::kTabStop) out |= WS_TABSTOP;
  if (style & ui::kBorder) out |= WS_BORDER;
  if (style & ui::kVScroll) out |= WS_VSCROLL;
  if (style & ui::kAutoHScroll) out |= ES_AUTOHSCROLL;
  if (style & ui::kMultiline) out |= ES_MULTILINE;
  if (style & ui::kAutoVScroll) out |= ES_AUTOVSCROLL;
  if (style & ui::kReadOnly) out |= ES_READONLY;
  if (style & ui::kNotify) out |= LBS_NOTIFY;
  return out;
}

// Null until WM_NCCREATE has stored the pointer, so callers check it: some messages arrive
// earlier.
MainWindow* window_of(HWND hwnd) {
  return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      // The parameter is the object that create passed as the last argument of CreateWindowExW. It
      // is stored here so that later messages can reach it, and the message still goes to the
      // default procedure, whose result lets creation continue.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // Closing leads to WM_DESTROY, which posts the quit message that ends the message loop.
      DestroyWindow(hwnd);
      return 0;
    case WM_COMMAND:
      // Handlers run from the message loop, never inside the window procedure.
      PostMessageW(hwnd, WM_UI_COMMAND, wparam, lparam);
      return 0;
    case WM_ACTIVATE:
      if (MainWindow* w = window_of(hwnd)) {
        // The low word tells whether the window is gaining or losing activation, the high word
        // whether it is minimised. Returning without the default handling matters, since that
        // would put the focus on the window itself and not on a control.
        if (LOWORD(wparam) == WA_INACTIVE) {
          w->remember_focus();
        } else if (!HIWORD(wparam)) {  // not while minimised
          w->restore_focus();
        }
        return 0;
      }
      break;
    case WM_ENDSESSION:
      // Logging off ends the process without a quit message.
      if (MainWindow* w = window_of(hwnd); w && wparam && w->on_end_session) w->on_end_session();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The transcript edit reads as an edit, but dialog navigation must not select
// all of it when Tab brings the focus there: a screen reader would read the
// whole history. The focus then goes to the newest entry (app.cpp).
LRESULT CALLBACK transcript_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  MainWindow* w = window_of(GetParent(hwnd));
  WNDPROC original = w ? w->transcript_proc_ : nullptr;
  if (!original) return DefWindowProcW(hwnd, msg, wparam, lparam);
  LRESULT result = CallWindowProcW(original, hwnd, msg, wparam, lparam);
  // The edit's own answer is kept except for this one bit, so arrow keys and the rest of its
  // dialog behaviour stay as they were.
  if (msg == WM_GETDLGCODE) result &= ~static_cast<LRESULT>(DLGC_HASSETSEL);
  return result;
}

HWND create_control(HWND parent, const wchar_t* class_name, const wchar_t* caption, DWORD extra_style, int id,
                    int x, int y, int width, int height) {
  HWND child = CreateWindowExW(0, class_name, caption, extra_style | WS_CHILD | WS_VISIBLE, x, y, width,
                               height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  if (child)
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return child;
}

// Registers the class, creates the window and then its controls. It returns false only if the main
// window itself cannot be created.
bool MainWindow::create(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = 0;
  wc.lpfnWndProc = main_window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
  std::wstring title = to_utf16(ui::kWindowTitle);
  // WS_EX_CONTROLPARENT lets dialog navigation enter the child controls. The size is fixed, as the
  // style has neither a sizing border nor a maximise box.
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title.c_str(),
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                          CW_USEDEFAULT, 820, 740, nullptr, nullptr, instance, this);
  if (!hwnd_) return false;
  // Tab moves through controls in the order they were created, so the order of the table is also
  // the tab order.
  for (const ui::ControlSpec& spec : ui::control_table()) {
    std::wstring caption = to_utf16(spec.caption);
    controls_[static_cast<std::size_t>(spec.control)] =
        create_control(hwnd_, class_name(spec.cls), caption.c_str(), window_style(spec.style), spec.id,
                       spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height);
  }
  HWND transcript = control(ui::Control::TranscriptEdit);
  // Replaces the transcript's window procedure and keeps the old one, which transcript_proc needs
  // for everything an edit does.
  transcript_proc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(transcript, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&transcript_proc)));
  return true;
}

std::optional<ui::Control> MainWindow::control_of(HWND child) const {
  // A null handle must not be searched for: it would match the slot of a control that could not be
  // created.
  if (!child) return std::nullopt;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == child) return static_cast<ui::Control>(i);
  }
  return std::nullopt;
}

void MainWindow::set_text(ui::Control c, std::string_view text) {
  std::wstring wide = to_utf16(text);
  SetWindowTextW(control(c), wide.c_str());
}

std::string MainWindow::text(ui::Control c) const {
  HWND h = control(c);
  int n = GetWindowTextLengthW(h);
  // One extra unit leaves room for the terminator: a text of 12 units needs 13. The string is then
  // cut to the count actually copied, which can be lower than the length reported.
  std::wstring wide(static_cast<std::size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(h, wide.data(), n + 1);
  wide.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return to_utf8(wide);
}

void MainWindow::set_visible(ui::Control c, bool visible) {
  ShowWindow(control(c), visible ? SW_SHOW : SW_HIDE);
}

void MainWindow::place(ui::Control c, ui::Rect r) {
  MoveWindow(control(c), r.x, r.y, r.width, r.height, TRUE);
}

// Reports the window itself, one of its controls, or the default state when the focus is
// elsewhere, such as in another program.
ui::FocusState MainWindow::focus() const {
  HWND focused = GetFocus();
  if (focused && focused == hwnd_) return {ui::FocusState::Kind::MainWindow};
  if (std::optional<ui::Control> c = control_of(focused)) return {ui::FocusState::Kind::Child, *c};
  return {};
}

void MainWindow::set_focus(ui::Control c) { SetFocus(control(c)); }

bool MainWindow::focus_next_tab_stop(ui::Control from, bool previous) {
  HWND next = GetNextDlgTabItem(hwnd_, control(from), previous ? TRUE : FALSE);
  // With no other tab stop to go to, the search comes back to the starting control, which counts
  // as not having moved.
  if (!next || next == control(from)) return false;
  SetFocus(next);
  return true;
}

// Returns -1 when no row is selected, since LB_ERR stands for that too.
int MainWindow::list_selection(ui::Control list) const {
  LRESULT r = SendMessageW(control(list), LB_GETCURSEL, 0, 0);
  return r == LB_ERR ? -1 : static_cast<int>(r);
}

int MainWindow::list_count(ui::Control list) const {
  LRESULT r = SendMessageW(control(list), LB_GETCOUNT, 0, 0);
  return r == LB_ERR ? 0 : static_cast<int>(r);
}

void MainWindow::list_reset(ui::Control list) { SendMessageW(control(list), LB_RESETCONTENT, 0, 0); }

void MainWindow::list_add(ui::Control list, std::string_view row) {
  std::wstring wide = to_utf16(row);
  SendMessageW(control(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Row -1 clears the selection.
void MainWindow::set_list_selection(ui::Control list, int row) {
  SendMessageW(control(list), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

void MainWindow::set_enabled(ui::Control c, bool enabled) {
  EnableWindow(control(c), enabled ? TRUE : FALSE);
}

void MainWindow::clear_selection(ui::Control edit) {
  // A start of -1 removes the selection, whereas 0 to -1 in select_all covers the whole text.
  SendMessageW(control(edit), EM_SETSEL, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
}

void MainWindow::select_all(ui::Control edit) {
  SendMessageW(control(edit), EM_SETSEL, 0, static_cast<LPARAM>(-1));
}

// Converts the edit's offsets by measuring the UTF-8 length of the text before each of them. In
// "é1" a caret after the first letter is at unit 1 and is reported as byte 2. Offsets past the end
// are clamped to the text.
ui::TextSelection MainWindow::edit_selection(ui::Control edit) const {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(control(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  HWND h = control(edit);
  int n = GetWindowTextLengthW(h);
  std::wstring wide(static_cast<std::size_t>(n) + 1, L'\0');
  int got = GetWindowTextW(h, wide.data(), n + 1);
  wide.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  // The edit counts UTF-16 units; the core counts UTF-8 bytes.
  auto bytes = [&](DWORD units) {
    return to_utf8(std::wstring_view(wide).substr(0, std::min<std::size_t>(units, wide.size()))).size();
  };
  return {bytes(start), bytes(end)};
}

// The inverse of edit_selection: byte 2 in "é1" becomes unit 1. The caret is scrolled into view
// only if the edit has the focus.
void MainWindow::set_edit_selection(ui::Control edit, ui::TextSelection selection) {
  std::string utf8 = text(edit);
  auto units = [&](std::size_t bytes) {
    return to_utf16(std::string_view(utf8).substr(0, std::min(bytes, utf8.size()))).size();
  };
  HWND h = control(edit);
  SendMessageW(h, EM_SETSEL, static_cast<WPARAM>(units(selection.start)),
               static_cast<LPARAM>(units(selection.end)));
  if (GetFocus() == h) SendMessageW(h, EM_SCROLLCARET, 0, 0);
}

bool MainWindow::is_foreground() const { return GetForegroundWindow() == hwnd_; }

void MainWindow::show_main_window() { ShowWindow(hwnd_, SW_SHOW); }

// With no timer procedure given, the ticks arrive as WM_TIMER messages, about ten a second.
// Calling this again restarts the same timer.
void MainWindow::start_tick_timer() { SetTimer(hwnd_, TICK_TIMER_ID, 100, nullptr); }

// Blocks until the user answers, while the box runs its own message loop, so other window messages
// are still handled meanwhile. A box that could not be shown counts as a no.
bool MainWindow::ask_yes_no(std::string_view text, std::string_view caption) {
  std::wstring wide_text = to_utf16(text);
  std::wstring wide_caption = to_utf16(caption);
  const bool yes =
      MessageBoxW(hwnd_, wide_text.c_str(), wide_caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  // The key that answered the box acts only on it: what it left queued for
  // the main window (its release, its character, a repeat) is dropped.
  MSG leftover{};
  // The null window takes in every window of this thread, but the range limits the removal to
  // keyboard messages; timers and posted commands stay queued.
  while (PeekMessageW(&leftover, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
  return yes;
}

// Keeps the earlier control if the focus is not on one of this window's controls.
void MainWindow::remember_focus() {
  HWND focused = GetFocus();
  if (control_of(focused)) last_focus_ = focused;
}

void MainWindow::restore_focus() {
  // A control hidden since it was remembered cannot usefully take the focus, so the walk button
  // takes its place, as it does when nothing has been remembered.
  HWND target = last_focus_ && IsWindowVisible(last_focus_) ? last_focus_ : control(ui::Control::WalkButton);
  SetFocus(target);
}

}  // namespace vl::win32
