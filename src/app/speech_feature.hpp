#pragma once

// The record of what is spoken, held by the application state.

#include <string>
#include <vector>

#include "app/transcript.hpp"

namespace vl::ui {

// What is spoken and where it is kept.
struct SpeechFeature {
  std::string nvda_status;
  bool muted = false;
  Transcript transcript;
  // Until the main window first shows, announcements wait here to be spoken.
  bool window_shown = false;
  std::vector<std::string> deferred;
};

}  // namespace vl::ui
