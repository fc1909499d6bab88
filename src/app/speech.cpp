#include "app/speech.hpp"

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "common/failure_text.hpp"

namespace vl::ui {

void append_transcript(AppState& state, std::string_view text) {
  state.transcript.push(text);
  set_control_text(state, state.transcript_edit, state.transcript.display_text());
  state.window->clear_selection(state.transcript_edit);
}

namespace {

void speak_when_shown(AppState& state, std::string_view text) {
  if (!state.window_shown) {
    state.deferred_speech.emplace_back(text);
    return;
  }
  if (!state.window->is_foreground()) return;
  nvda_speak(state.nvda, text);
}

}  // namespace

void announce(AppState& state, std::string_view text) {
  append_transcript(state, text);
  if (!state.muted) speak_when_shown(state, text);
}

void announce_through_mute(AppState& state, std::string_view text) {
  append_transcript(state, text);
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
  state.window_shown = true;
  std::vector<std::string> waiting;
  waiting.swap(state.deferred_speech);
  if (state.muted || !state.window->is_foreground()) return;
  for (const std::string& text : waiting) nvda_speak(state.nvda, text);
}

}  // namespace vl::ui
