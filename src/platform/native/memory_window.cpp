/*
 * Keeps a window's controls as plain records in an array indexed by control, so the core can run
 * without a real window. Setters change a record and getters read it back, while tests reach the
 * same records through at() to play the user's part. Requests with no lasting state in a control,
 * such as questions and the timer, are written to the log in call order.
 */
#include "platform/native/memory_window.hpp"

#include <algorithm>

namespace vl::native {

MemoryWindow::MemoryWindow() {
  for (const ui::ControlSpec& spec : ui::control_table()) {
    ControlState& c = at(spec.control);
    c.text = std::string(spec.caption);
    c.rect = spec.rect;
  }
}

void MemoryWindow::set_text(ui::Control control, std::string_view text) {
  // As a Windows edit does, new text puts the caret at the start.
  at(control).text = std::string(text);
  at(control).all_selected = false;
  at(control).selection = {};
}

std::string MemoryWindow::text(ui::Control control) const { return at(control).text; }

void MemoryWindow::set_visible(ui::Control control, bool visible) { at(control).visible = visible; }

void MemoryWindow::place(ui::Control control, ui::Rect rect) { at(control).rect = rect; }

void MemoryWindow::set_focus(ui::Control control) { focus_ = {ui::FocusState::Kind::Child, control}; }

// Only the request is recorded: focus_ stays where it was, and a test that needs the move sets the
// focus itself.
bool MemoryWindow::focus_next_tab_stop(ui::Control from, bool previous) {
  log.push_back(std::string("tab stop: ") + (previous ? "previous" : "next") + " from " +
                std::string(ui::control_name(from)));
  return true;
}

int MemoryWindow::list_selection(ui::Control list) const { return at(list).list_selection; }

int MemoryWindow::list_count(ui::Control list) const { return at(list).list_count; }

void MemoryWindow::list_reset(ui::Control list) {
  ControlState& c = at(list);
  c.rows.clear();
  c.list_count = 0;
  c.list_selection = -1;
}

// The count is taken from the rows, so it replaces one a test had set directly. The selection is
// left alone.
void MemoryWindow::list_add(ui::Control list, std::string_view row) {
  ControlState& c = at(list);
  c.rows.emplace_back(row);
  c.list_count = static_cast<int>(c.rows.size());
}

void MemoryWindow::set_list_selection(ui::Control list, int row) {
  ControlState& c = at(list);
  // A row outside the list selects nothing: with 3 rows, 2 is kept while 3 or -5 becomes -1.
  c.list_selection = row >= 0 && row < c.list_count ? row : -1;
}

void MemoryWindow::set_enabled(ui::Control control, bool enabled) { at(control).enabled = enabled; }

void MemoryWindow::clear_selection(ui::Control edit) { at(edit).all_selected = false; }

void MemoryWindow::select_all(ui::Control edit) { at(edit).all_selected = true; }

ui::TextSelection MemoryWindow::edit_selection(ui::Control edit) const {
  const ControlState& c = at(edit);
  // The range follows the present text, so "abc" gives 0 to 3; the stored selection is ignored
  // until all_selected ends.
  if (c.all_selected) return {0, c.text.size()};
  return c.selection;
}

void MemoryWindow::set_edit_selection(ui::Control edit, ui::TextSelection selection) {
  ControlState& c = at(edit);
  c.all_selected = false;
  // Both ends are cut to the text's length in bytes: in a text of 5, the range 2 to 9 becomes 2 to
  // 5.
  c.selection = {std::min(selection.start, c.text.size()), std::min(selection.end, c.text.size())};
}

void MemoryWindow::show_main_window() {
  main_window_shown = true;
  log.emplace_back("show window");
}

void MemoryWindow::start_tick_timer() {
  timer_started = true;
  log.emplace_back("timer");
}

// Returns at once with the answer set beforehand, which is no by default.
bool MemoryWindow::ask_yes_no(std::string_view text, std::string_view caption) {
  log.push_back("question: " + std::string(caption) + ": " + std::string(text));
  return yes_no_answer;
}

}  // namespace vl::native
