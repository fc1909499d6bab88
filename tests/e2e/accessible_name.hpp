#pragma once

// A screen reader's name for a standard control, for the test helpers that
// read the program's real controls: a button's text; an edit's or list
// box's the text of the nearest shown static before it in z-order, the
// search ending at a shown tab stop.

#include <windows.h>

#include <string>

namespace vl::e2e {

inline std::wstring control_text(HWND h) {
  LRESULT n = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  LRESULT got =
      SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

inline bool has_class(HWND h, const wchar_t* name) {
  wchar_t got[64] = {};
  GetClassNameW(h, got, 64);
  return _wcsicmp(got, name) == 0;
}

inline std::wstring accessible_name(HWND h) {
  if (!has_class(h, L"Edit") && !has_class(h, L"ListBox")) return control_text(h);
  for (HWND before = GetWindow(h, GW_HWNDPREV); before; before = GetWindow(before, GW_HWNDPREV)) {
    if (!IsWindowVisible(before)) continue;
    if (has_class(before, L"Static")) return control_text(before);
    if (GetWindowLongW(before, GWL_STYLE) & WS_TABSTOP) break;
  }
  return {};
}

}  // namespace vl::e2e
