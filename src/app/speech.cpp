/*
 * Puts each announcement into the transcript and then, where allowed, passes it to speech, so that
 * a text that is not spoken can still be read. Until speak_deferred marks the window shown, texts
 * to be spoken collect in state.speech.deferred. After that they are spoken at once or not at all.
 */
#include "app/speech.hpp"

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "common/failure_text.hpp"

namespace vl::ui {

namespace {

// The separator of display_text, between two entries.
constexpr std::size_t kEntrySeparatorLength = 4;

}  // namespace

void append_transcript(AppState& state, std::string_view text) {
  UiWindow& window = *state.window;
  // The reader's place, in the text as shown.
  const std::size_t old_length = window.text(state.controls.transcript_edit).size();
  // Read before set_text, as these offsets count in the old text and kept_selection maps them to
  // the new one.
  const TextSelection reader = window.edit_selection(state.controls.transcript_edit);
  const std::optional<std::string> dropped = state.speech.transcript.push(text);
  const std::string shown = with_crlf_line_ends(state.speech.transcript.display_text());
  // Already in the control's line ends: converting them again would cost
  // every announcement a second pass over the whole transcript.
  window.set_text(state.controls.transcript_edit, shown);
  // Counted after the line-end conversion, as the shown text is, plus the separator that went with
  // the entry: a dropped "Hello" takes 5 + 4 = 9.
  const std::size_t dropped_length =
      dropped ? with_crlf_line_ends(*dropped).size() + kEntrySeparatorLength : 0;
  window.set_edit_selection(state.controls.transcript_edit,
                            kept_selection(reader, old_length, dropped_length, shown.size()));
}

void transcript_focused_by_tab(AppState& state) {
  const std::size_t length = state.window->text(state.controls.transcript_edit).size();
  const auto& entries = state.speech.transcript.entries();
  const std::size_t newest = entries.empty() ? 0 : with_crlf_line_ends(entries.back()).size();
  // A control text shorter than the newest entry gives 0, where the unsigned subtraction would
  // wrap.
  const std::size_t at = length >= newest ? length - newest : 0;
  state.window->set_edit_selection(state.controls.transcript_edit, {at, at});
}

namespace {

void speak_when_shown(AppState& state, std::string_view text) {
  if (!state.speech.window_shown) {
    state.speech.deferred.emplace_back(text);
    return;
  }
  if (!state.window->is_foreground()) return;
  nvda_speak(state.nvda, text);
}

}  // namespace

void announce(AppState& state, std::string_view text) {
  append_transcript(state, text);
  if (!state.speech.muted) speak_when_shown(state, text);
}

void announce_through_mute(AppState& state, std::string_view text) {
  append_transcript(state, text);
  // Before the window shows this only defers the text, and speak_deferred drops it if muting still
  // holds then.
  speak_when_shown(state, text);
}

void announce_failure(AppState& state, std::string_view text) { announce(state, bound_failure_text(text)); }

void nvda_speak(SpeechOutput* nvda, std::string_view text) {
  if (!nvda) return;
  std::optional<std::string> desktop = nvda->input_desktop_name();
  if (!desktop || *desktop != "Default") return;
  nvda->speak(text);
}

void nvda_cancel(SpeechOutput* nvda) {
  if (nvda) nvda->cancel();
}

void speak_deferred(AppState& state) {
  state.speech.window_shown = true;
  std::vector<std::string> waiting;
  // Emptied before the check below, so texts held back by muting or the background are discarded,
  // not spoken later.
  waiting.swap(state.speech.deferred);
  if (state.speech.muted || !state.window->is_foreground()) return;
  for (const std::string& text : waiting) nvda_speak(state.nvda, text);
}

}  // namespace vl::ui
