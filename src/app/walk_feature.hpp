#pragma once

// The record of walking, held by the application state.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/check_stamp.hpp"
#include "app/walk_state.hpp"

namespace vl::ui {

// Where the user stands and faces, how he moves, and what the walking speech
// has said.
struct WalkFeature {
  double lat = 0.0;
  double lon = 0.0;
  double heading = 0.0;
  double turn_increment = 15.0;
  std::uint64_t step_index = 2;
  std::vector<explore::UndoEntry> undo_history;  // at most 1000, oldest first
  explore::WalkAnnouncer announcer;
  std::optional<Instant> last_movement_cue;
};

}  // namespace vl::ui
