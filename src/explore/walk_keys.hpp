#pragma once

// The keyboard of the walk view: which command a key press stands for, and
// running it. Keys are Windows virtual-key codes; only their low 16 bits
// count, and a key without a command does nothing at all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/point.hpp"
#include "explore/walk_state.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

inline constexpr std::array<int, 6> kStepLengthsM = {1, 5, 10, 25, 50, 100};

// The length of the step at `step_index`, the last one beyond the table.
int step_length_m(std::uint64_t step_index);

enum class WalkCommand : std::uint8_t {
  None,
  StepWest,
  StepNorth,
  StepEast,
  StepSouth,
  StepForward,
  StepBack,
  TurnLeft,
  TurnRight,
  TurnLeftOneDegree,
  TurnRightOneDegree,
  LongerStep,
  ShorterStep,
  AllPlaces,
  Describe,
  FullAddress,
  AroundMe,
  AheadOfMe,
  Categories,
  NearestPlaces,
  PlaceInfo,
  Beacon,
  StreetPreview,
  Snap,
  Bookmark,
  SavedPlaces,
  CheckMap,
  Mute,
  Coordinates,
  Centre,
  Undo,
  Follow,
  NextInstruction,
  RouteSummary,
  RoutePrompt,
  Recalculate,
  EndOrCancel,
  PauseDrive,
  Weather,
  Options,
  Help,
};

WalkCommand walk_command(int key, bool shift);
std::string_view walk_command_name(WalkCommand command);

// The point `length_m` away along the great circle leaving (lat, lon) in
// `direction_deg`; the longitude comes back in -180..180, the latitude is
// not clamped.
Point step_destination(double lat, double lon, double direction_deg, double length_m);

void handle_walk_key(AppState& state, int key, bool shift, Instant now);

}  // namespace vl::explore
