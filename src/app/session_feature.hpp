#pragma once

// The record of the session's saves, held by the application state: what
// the tick needs to save the session within a minute of a change.

#include <optional>

#include "app/check_stamp.hpp"
#include "app/session.hpp"

namespace vl::ui {

struct SessionFeature {
  // The session as start-up read it or as last handed to a save; none after
  // a save that failed, so that the tick tries again.
  std::optional<SessionMark> saved;
  // When the session was last seen as saved, by the tick or a save; once the
  // tick finds a change, `unsaved_since` takes that instant, the earliest the
  // change can have been made, so that the tick's spacing does not stretch
  // the minute.
  std::optional<Instant> seen_saved;
  std::optional<Instant> unsaved_since;
  // A failed save was said: the tick's own retries stay silent until a save
  // succeeds.
  bool failure_said = false;
};

}  // namespace vl::ui
