#pragma once

// The records of exploring that the application state holds: the undo
// history's entries, the memory of the automatic walking speech and the
// roads of Street Preview. Plain values, user-interface thread only.

#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/point.hpp"

namespace vl::explore {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t kMaxUndoEntries = 1000;

struct UndoEntry {
  double lat = 0.0;
  double lon = 0.0;
  double heading = 0.0;
};

// What the walking speech has said, so that a move speaks only what changed.
struct WalkAnnouncer {
  std::optional<Point> orientation_point;
  std::optional<std::string> announced_street_key;
  std::optional<Instant> orientation_time;
  std::optional<Instant> last_place_time;
  // "{name}:{lat:.5}:{lon:.5}" to the place's position: spoken near here.
  std::unordered_map<std::string, Point> announced_keys;
  // Leaving the loaded map was said; cleared once a map covers the position.
  bool outside_map_said = false;
};

// One road leaving the decision point of Street Preview: where walking it
// stops and in which direction it starts.
struct RoadChoice {
  std::string name;
  double origin_lat = 0.0;
  double origin_lon = 0.0;
  double target_lat = 0.0;
  double target_lon = 0.0;
  double bearing = 0.0;  // degrees, 0 <= bearing < 360
  double length_m = 0.0;
  bool junction = false;  // the walk stops where three or more road directions meet, else at a road end
};

}  // namespace vl::explore
