#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>

#include "app/controls.hpp"
#include "app/window.hpp"

namespace vl::win32 {

inline constexpr UINT WM_UI_COMMAND = WM_APP + 1;
inline constexpr UINT_PTR TICK_TIMER_ID = 1;

HWND create_control(HWND parent, const wchar_t* class_name, const wchar_t* caption, DWORD extra_style, int id,
                    int x, int y, int width, int height);

// The main window and its 44 controls, serving the user interface's window
// interface.
LRESULT CALLBACK transcript_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

class MainWindow : public ui::UiWindow {
 public:
  // Registers the class and creates the window (hidden) and its controls;
  // false when the window cannot be created.
  bool create(HINSTANCE instance);
  HWND hwnd() const { return hwnd_; }
  HWND control(ui::Control c) const { return controls_[static_cast<std::size_t>(c)]; }
  // The child with this handle, when it is one of ours.
  std::optional<ui::Control> control_of(HWND child) const;

  void set_text(ui::Control control, std::string_view text) override;
  std::string text(ui::Control control) const override;
  void set_visible(ui::Control control, bool visible) override;
  void place(ui::Control control, ui::Rect rect) override;
  ui::FocusState focus() const override;
  void set_focus(ui::Control control) override;
  bool focus_next_tab_stop(ui::Control from, bool previous) override;
  int list_selection(ui::Control list) const override;
  int list_count(ui::Control list) const override;
  void list_reset(ui::Control list) override;
  void list_add(ui::Control list, std::string_view row) override;
  void set_list_selection(ui::Control list, int row) override;
  void set_enabled(ui::Control control, bool enabled) override;
  void clear_selection(ui::Control edit) override;
  void select_all(ui::Control edit) override;
  ui::TextSelection edit_selection(ui::Control edit) const override;
  void set_edit_selection(ui::Control edit, ui::TextSelection selection) override;
  bool is_foreground() const override;
  void show_main_window() override;
  void start_tick_timer() override;
  bool ask_yes_no(std::string_view text, std::string_view caption) override;

  // Keyboard focus across deactivation: remembered when the window goes to
  // the background, given back when it returns.
  void remember_focus();
  void restore_focus();

  // Called when Windows ends the session (log off, shut down).
  std::function<void()> on_end_session;

 private:
  HWND hwnd_ = nullptr;
  std::array<HWND, ui::kControlCount> controls_{};
  WNDPROC transcript_proc_ = nullptr;
  friend LRESULT CALLBACK transcript_proc(HWND, UINT, WPARAM, LPARAM);
  HWND last_focus_ = nullptr;
};

}  // namespace vl::win32
