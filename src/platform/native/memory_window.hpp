#pragma once

// In-memory stand-ins of the window, the speech output and the shell for
// native tests. They record what the core asks of them; they never emulate
// dialog navigation.

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "app/window.hpp"

namespace vl::native {

class MemoryWindow : public ui::UiWindow {
 public:
  struct ControlState {
    std::string text;
    bool visible = true;
    ui::Rect rect;
    int list_selection = -1;
    int list_count = 0;
    // An edit's whole text is selected; any new text or a cleared selection
    // ends it.
    bool all_selected = false;
    // An edit's caret or selection, when not all is selected.
    ui::TextSelection selection;
    std::vector<std::string> rows;  // a list box's rows, as added
    bool enabled = true;
  };

  MemoryWindow();

  void set_text(ui::Control control, std::string_view text) override;
  std::string text(ui::Control control) const override;
  void set_visible(ui::Control control, bool visible) override;
  void place(ui::Control control, ui::Rect rect) override;
  ui::FocusState focus() const override { return focus_; }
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
  bool is_foreground() const override { return foreground; }
  void show_main_window() override;
  void start_tick_timer() override;
  bool ask_yes_no(std::string_view text, std::string_view caption) override;

  ControlState& at(ui::Control control) { return controls_[static_cast<std::size_t>(control)]; }
  const ControlState& at(ui::Control control) const { return controls_[static_cast<std::size_t>(control)]; }
  void set_focus_state(ui::FocusState state) { focus_ = state; }

  bool foreground = true;
  bool main_window_shown = false;
  bool timer_started = false;
  bool yes_no_answer = false;
  // Everything the core asked for, one line each ("question: ...",
  // "tab stop: next from transcript_edit", "show window", "timer").
  std::vector<std::string> log;

 private:
  std::array<ControlState, ui::kControlCount> controls_;
  ui::FocusState focus_;
};

class RecordingSpeech : public ui::SpeechOutput {
 public:
  std::optional<std::string> input_desktop_name() const override { return desktop; }
  void speak(std::string_view text) override { spoken.emplace_back(text); }
  void cancel() override { ++cancels; }

  std::optional<std::string> desktop = std::string("Default");
  std::vector<std::string> spoken;
  int cancels = 0;
};

class RecordingShell : public ui::Shell {
 public:
  bool start_explorer(std::string_view address) override {
    started.emplace_back(address);
    return can_start;
  }
  bool open_document(std::string_view path) override {
    opened.emplace_back(path);
    return can_open;
  }
  bool can_start = true;
  std::vector<std::string> started;
  bool can_open = true;
  std::vector<std::string> opened;
};

}  // namespace vl::native
