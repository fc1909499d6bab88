#pragma once

// The platform services the user interface uses: the main window with its
// controls, speech through the screen reader, and the shell. The Windows
// layer serves them for real; tests use the in-memory stand-ins.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/controls.hpp"

namespace vl::ui {

// Who has the keyboard focus.
struct FocusState {
  enum class Kind : std::uint8_t { Elsewhere, MainWindow, Child } kind = Kind::Elsewhere;
  Control control = Control::TitleLabel;  // when `kind` is Child
};

// An edit's selection in bytes of its UTF-8 text; start == end is the caret
// with nothing selected.
struct TextSelection {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

class UiWindow {
 public:
  virtual ~UiWindow() = default;

  // `text` already has the line ends the controls need (set_control_text).
  virtual void set_text(Control control, std::string_view text) = 0;
  virtual std::string text(Control control) const = 0;
  virtual void set_visible(Control control, bool visible) = 0;
  // Moves and resizes, then repaints.
  virtual void place(Control control, Rect rect) = 0;

  virtual FocusState focus() const = 0;
  virtual void set_focus(Control control) = 0;
  // Moves the focus to the next (or previous) tab stop after `from`; false
  // when there is none.
  virtual bool focus_next_tab_stop(Control from, bool previous) = 0;

  // -1 when no row is selected.
  virtual int list_selection(Control list) const = 0;
  virtual int list_count(Control list) const = 0;
  // Empties a list box; it then has no selection.
  virtual void list_reset(Control list) = 0;
  // Appends a row, shown as it is (the list boxes do not sort).
  virtual void list_add(Control list, std::string_view row) = 0;
  // Selects a row; -1, or a row the list does not have, leaves none selected.
  virtual void set_list_selection(Control list, int row) = 0;
  // A disabled control takes no clicks and no focus.
  virtual void set_enabled(Control control, bool enabled) = 0;
  // Clears an edit's selection.
  virtual void clear_selection(Control edit) = 0;
  // Selects the whole text of an edit, so that typing replaces it.
  virtual void select_all(Control edit) = 0;
  virtual TextSelection edit_selection(Control edit) const = 0;
  // Sets the caret or selection (clamped to the text); keeps it in view when
  // the edit has the focus.
  virtual void set_edit_selection(Control edit, TextSelection selection) = 0;

  virtual bool is_foreground() const = 0;
  virtual void show_main_window() = 0;
  virtual void start_tick_timer() = 0;
  // A Yes/No question box with a question icon, owned by the main window;
  // true for Yes.
  virtual bool ask_yes_no(std::string_view text, std::string_view caption) = 0;
};

// The screen reader's controller client. An absent library makes speak and
// cancel do nothing.
class SpeechOutput {
 public:
  virtual ~SpeechOutput() = default;
  // The name of the desktop that receives input, or none when it cannot be
  // read.
  virtual std::optional<std::string> input_desktop_name() const = 0;
  virtual void speak(std::string_view text) = 0;
  virtual void cancel() = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts the Windows Explorer executable with `address` as its only
  // argument, without waiting; false when it cannot be started.
  virtual bool start_explorer(std::string_view address) = 0;
  // Opens a file (UTF-8 path) with its default program, as the "open" verb
  // does; false when the shell reports a failure.
  virtual bool open_document(std::string_view path) = 0;
};

}  // namespace vl::ui
