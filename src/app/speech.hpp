#pragma once

#include <string_view>

namespace vl::ui {

struct AppState;
class SpeechOutput;

// Adds a line to the transcript and redisplays it; speaks nothing. The
// reader's caret and selection stay on the text they were on, and a caret at
// the very end stays at the end.
void append_transcript(AppState& state, std::string_view text);

// The keyboard brought the focus into the transcript: nothing is selected
// and the caret is at the start of the newest entry, which the screen reader
// then reads.
void transcript_focused_by_tab(AppState& state);

// The one way to say something: the transcript first, then speech unless
// muted, the main window is in the background or a secure desktop shows.
void announce(AppState& state, std::string_view text);

// announce for the answers about muting itself: spoken also while muted,
// so that a user who pressed M by mistake hears why all is silent.
void announce_through_mute(AppState& state, std::string_view text);

// announce for a failure text that can carry outside input (every worker
// failure): cut to 300 characters by bound_failure_text.
void announce_failure(AppState& state, std::string_view text);

// Speaks only while the input desktop is "Default".
void nvda_speak(SpeechOutput* nvda, std::string_view text);
void nvda_cancel(SpeechOutput* nvda);

// Speaks what start-up announced before the window showed, and marks the
// window shown.
void speak_deferred(AppState& state);

}  // namespace vl::ui
