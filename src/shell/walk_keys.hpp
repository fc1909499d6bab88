#pragma once

// The keyboard of the walk view: which command a key press stands for, and
// running it through the features that own the commands. Keys are Windows
// virtual-key codes; only their low 16 bits count, and a key without a
// command does nothing at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/walk_state.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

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

void handle_walk_key(AppState& state, int key, bool shift, Instant now);

}  // namespace vl::explore

namespace vl::ui {

// The same at the state's clock: what the message loop calls.
void handle_walk_key(AppState& state, int key, bool shift);

}  // namespace vl::ui
