#pragma once

// The walk view's own commands: steps and turns, the step length, snapping to
// a street, undo, following the route by steps, the beacon, bookmarks, mute,
// the nearest places and ending a route or a drive. Which key runs which
// lives in the shell (shell/walk_keys.hpp).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/walk_state.hpp"
#include "common/point.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

inline constexpr std::array<int, 6> kStepLengthsM = {1, 5, 10, 25, 50, 100};
inline constexpr std::string_view kDriveHeadingFollowsRoad = "During a drive the heading follows the road.";
inline constexpr std::string_view kSoundMuted = "Sound is muted. Press M to turn speech and spatial cues on.";

// The length of the step at `step_index`, the last one beyond the table.
int step_length_m(std::uint64_t step_index);

// The point `length_m` away along the great circle leaving (lat, lon) in
// `direction_deg`; the longitude comes back in -180..180, the latitude is
// not clamped.
Point step_destination(double lat, double lon, double direction_deg, double length_m);

// One step of the current length in `direction_deg`, then facing `new_heading`.
void step(AppState& state, double direction_deg, double new_heading, Instant now);
void turn(AppState& state, double degrees);
// One length longer (delta > 0) or shorter, and says the new length.
void change_step_length(AppState& state, int delta);
void snap_to_street(AppState& state, Instant now);
// B: the position and its neighbourhood saved, named by what is there. In
// the saved places the sentence names the new bookmark. `saved` follows a
// save that succeeded; the map's file may be written away from the keys, so
// that can be after the key returns.
void save_bookmark(AppState& state, bool in_saved_places = false, std::function<void(AppState&)> saved = {});
void toggle_mute(AppState& state);
void undo_move(AppState& state, Instant now);
// U: cancels a drive tour still loading, ends the drive, else cancels the
// walking route.
void end_or_cancel(AppState& state);
void follow_route(AppState& state, Instant now);
void pause_drive(AppState& state, Instant now);
// K: the beacon toward the selected place or road end, else the route's destination.
void toggle_beacon(AppState& state);
// The labels of the ten nearest places, address points left out.
std::string nearest_places_text(const AppState& state);

}  // namespace vl::explore
