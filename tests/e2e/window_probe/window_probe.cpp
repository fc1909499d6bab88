// Test helper: reads the real controls of a Vanterlook main window with the
// Windows API, for the scenarios under Wine. Never shipped.
//
//   window_probe layouts         builds a main window of its own, applies
//                                every screen and checks each control
//   window_probe layout SCREEN   checks the running program's controls
//   window_probe focus           names the running program's focused control
//   window_probe text CONTROL    prints a control's text
//   window_probe list CONTROL    prints a list box's selected row (-1 for
//                                none), then its rows, one a line
//   window_probe read            reads the running program's screen as a
//                                screen reader does: "heading: TEXT", then
//                                "tab: CONTROL: NAME" for each tab stop in
//                                the order Tab visits them, then
//                                "same name: NAME" for a name two share
//   window_probe foreground      "main_window" when the running program's
//                                main window is in the foreground, else
//                                "elsewhere"
//   window_probe selection CONTROL  prints an edit's selection start and
//                                end, its length and where its last entry
//                                starts (after the last empty line), in
//                                UTF-16 units

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../accessible_name.hpp"
#include "app/app_state.hpp"
#include "app/screens.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/utf16.hpp"

namespace {

using vl::ui::Control;

// The children in creation order, which is also their z-order.
std::vector<HWND> children_of(HWND main) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(main, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

std::string class_of(HWND h) {
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  std::string s = vl::win32::to_utf8(name);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string_view expected_class(vl::ui::ControlClass cls) {
  switch (cls) {
    case vl::ui::ControlClass::Static:
      return "STATIC";
    case vl::ui::ControlClass::Button:
      return "BUTTON";
    case vl::ui::ControlClass::Edit:
      return "EDIT";
    case vl::ui::ControlClass::ListBox:
      return "LISTBOX";
  }
  return "";
}

// Number of differences between the controls and the plan of `screen`.
int check_layout(HWND main, const std::vector<HWND>& children, vl::ui::Screen screen) {
  auto expected = vl::ui::screen_layout(screen, vl::ui::build_layout_groups());
  if (children.size() != expected.size()) {
    std::printf("%s: %zu controls\n", std::string(vl::ui::screen_name(screen)).c_str(), children.size());
    return 1;
  }
  int faults = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const auto& want = expected[i];
    const auto& spec = vl::ui::control_spec(want.control);
    HWND h = children[i];
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    vl::ui::Rect got{r.left, r.top, r.right - r.left, r.bottom - r.top};
    bool visible = IsWindowVisible(h) != FALSE;
    // A list box shows whole rows only: Windows trims its height to them.
    if (spec.cls == vl::ui::ControlClass::ListBox && got.height < want.rect.height) {
      auto row = static_cast<std::int32_t>(SendMessageW(h, LB_GETITEMHEIGHT, 0, 0));
      if (want.rect.height - got.height < row) got.height = want.rect.height;
    }
    bool same = got == want.rect && visible == want.visible && GetDlgCtrlID(h) == spec.id &&
                class_of(h) == expected_class(spec.cls);
    if (!same) {
      ++faults;
      std::printf("%s %s: %s %d,%d %dx%d id %d %s; expected %s %d,%d %dx%d id %d\n",
                  std::string(vl::ui::screen_name(screen)).c_str(),
                  std::string(vl::ui::control_name(want.control)).c_str(), visible ? "shown" : "hidden",
                  got.x, got.y, got.width, got.height, GetDlgCtrlID(h), class_of(h).c_str(),
                  want.visible ? "shown" : "hidden", want.rect.x, want.rect.y, want.rect.width,
                  want.rect.height, spec.id);
    }
  }
  return faults;
}

HWND running_window() { return FindWindowW(L"VanterlookWindow", nullptr); }

std::wstring text_of(HWND h) { return vl::e2e::control_text(h); }

std::string accessible_name(HWND h) { return vl::win32::to_utf8(vl::e2e::accessible_name(h)); }

std::string name_in_table(const std::vector<HWND>& children, HWND h) {
  for (std::size_t i = 0; i < children.size() && i < vl::ui::kControlCount; ++i) {
    if (children[i] == h) return std::string(vl::ui::control_name(static_cast<Control>(i)));
  }
  return "unknown";
}

// The tab stops as the dialog manager visits them, from the first.
int read_screen(HWND main, const std::vector<HWND>& children) {
  std::printf("heading: %s\n", vl::win32::to_utf8(text_of(children.front())).c_str());
  std::vector<std::string> names;
  HWND first = GetNextDlgTabItem(main, nullptr, FALSE);
  HWND h = first;
  for (std::size_t n = 0; h && n < children.size(); ++n) {
    std::string name = accessible_name(h);
    std::printf("tab: %s: %s\n", name_in_table(children, h).c_str(), name.c_str());
    names.push_back(name);
    h = GetNextDlgTabItem(main, h, FALSE);
    if (h == first) break;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] == names[j]) std::printf("same name: %s\n", names[i].c_str());
    }
  }
  return 0;
}

int print_selection(HWND h) {
  // The packed form: both ends fit in 16 bits for a transcript of 40 entries.
  auto sel = static_cast<DWORD>(SendMessageW(h, EM_GETSEL, 0, 0));
  std::wstring text = text_of(h);
  std::size_t last = text.rfind(L"\r\n\r\n");
  std::size_t newest = last == std::wstring::npos ? 0 : last + 4;
  std::printf("%u %u %zu %zu\n", static_cast<unsigned>(LOWORD(sel)), static_cast<unsigned>(HIWORD(sel)),
              text.size(), newest);
  return 0;
}

int own_window_layouts() {
  vl::win32::MainWindow window;
  if (!window.create(GetModuleHandleW(nullptr))) return 2;
  window.show_main_window();
  vl::ui::AppState state;
  state.window = &window;
  int faults = 0;
  // Twice through, so that coming back to a screen is checked as well.
  for (int round = 0; round < 2; ++round) {
    for (vl::ui::Screen screen : vl::ui::kAllScreens) {
      vl::ui::show_screen(state, screen);
      int f = check_layout(window.hwnd(), children_of(window.hwnd()), screen);
      if (round == 0)
        std::printf("%s: %s\n", std::string(vl::ui::screen_name(screen)).c_str(), f ? "differs" : "ok");
      faults += f;
    }
  }
  DestroyWindow(window.hwnd());
  return faults ? 1 : 0;
}

std::optional<std::size_t> control_index(const std::string& name) {
  for (const auto& spec : vl::ui::control_table()) {
    if (vl::ui::control_name(spec.control) == name) return static_cast<std::size_t>(spec.control);
  }
  return std::nullopt;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(vl::win32::to_utf8(argv[i]));
  if (args.size() == 1 && args[0] == "layouts") return own_window_layouts();

  HWND main = running_window();
  if (!main) {
    std::printf("no Vanterlook window\n");
    return 2;
  }
  std::vector<HWND> children = children_of(main);
  if (args.size() == 2 && args[0] == "layout") {
    for (vl::ui::Screen screen : vl::ui::kAllScreens) {
      if (vl::ui::screen_name(screen) == args[1]) return check_layout(main, children, screen) ? 1 : 0;
    }
    return 2;
  }
  if (args.size() == 1 && args[0] == "focus") {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) return 2;
    if (info.hwndFocus == main) {
      std::printf("main_window\n");
      return 0;
    }
    for (std::size_t i = 0; i < children.size() && i < vl::ui::kControlCount; ++i) {
      if (children[i] == info.hwndFocus) {
        std::printf("%s\n", std::string(vl::ui::control_name(static_cast<Control>(i))).c_str());
        return 0;
      }
    }
    std::printf("elsewhere\n");
    return 0;
  }
  if (args.size() == 1 && args[0] == "read") return read_screen(main, children);
  if (args.size() == 1 && args[0] == "foreground") {
    std::printf(GetForegroundWindow() == main ? "main_window\n" : "elsewhere\n");
    return 0;
  }
  if (args.size() == 2 && args[0] == "selection") {
    std::optional<std::size_t> index = control_index(args[1]);
    if (!index || *index >= children.size()) return 2;
    return print_selection(children[*index]);
  }
  if (args.size() == 2 && args[0] == "text") {
    std::optional<std::size_t> index = control_index(args[1]);
    if (!index || *index >= children.size()) return 2;
    HWND h = children[*index];
    LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    LRESULT got =
        SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    std::string utf8 = vl::win32::to_utf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::printf("\n");
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") {
    std::optional<std::size_t> index = control_index(args[1]);
    if (!index || *index >= children.size()) return 2;
    HWND h = children[*index];
    std::printf("%d\n", static_cast<int>(SendMessageW(h, LB_GETCURSEL, 0, 0)));
    LRESULT count = SendMessageW(h, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      LRESULT n = SendMessageW(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
      std::wstring row(static_cast<std::size_t>(n) + 1, L'\0');
      LRESULT got = SendMessageW(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()));
      row.resize(static_cast<std::size_t>(got > 0 ? got : 0));
      std::string utf8 = vl::win32::to_utf8(row);
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
      std::printf("\n");
    }
    return 0;
  }
  std::printf(
      "usage: window_probe layouts | layout SCREEN | focus | text CONTROL | list CONTROL | read | selection "
      "CONTROL\n");
  return 2;
}
