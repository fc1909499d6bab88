#pragma once

// Moving the virtual position and what is said after a move; the earlier
// maps and the automatic request for the next neighbourhood near the edge.

#include <optional>
#include <string>
#include <string_view>

#include "app/walk_state.hpp"
#include "map/records.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

inline constexpr std::size_t kMaxPreviousAreas = 8;

// The one path of every user move or jump. The heading may be any value.
// False when the target was refused (and nothing changed).
bool move_to(AppState& state, double lat, double lon, double heading);
bool move_to(AppState& state, double lat, double lon, double heading, Instant now);
// The same move that always answers: when the move's own speech has
// nothing new, the street line (H).
bool move_and_answer(AppState& state, double lat, double lon, double heading, Instant now);
// A jump to a named place: the same move without the speech after a move,
// since the arrival (say_arrival) says where.
bool jump_to(AppState& state, double lat, double lon, double heading);
// After a jump, an undo or a neighbourhood load: the walking speech starts
// again at the position, with its street taken as said and no place.
void restart_walk_speech(AppState& state, Instant now);
// Where a jump, an undo or a load arrived: "At {arrived_at}." (when given)
// and the street and heading, the place so named taken as heard, then the
// followed route's notice for the new position, as a step gives it.
void say_arrival(AppState& state, std::string_view arrived_at);
// The name of a place (not an address or crossing) within 2 m, else empty.
std::string place_name_here(const AppState& state);

// The automatic speech for the position now held; whether anything was said.
bool update_after_move(AppState& state, Instant now);

// Forgets what was said and takes what is around the position as said.
// With the area's index, only the places near are looked at.
void reset_walk_announcer(WalkAnnouncer& announcer, const Area& area, double lat, double lon, Instant now,
                          const AreaIndex* index = nullptr);

// The resume cue straight ahead after at least 5 s without one.
void play_movement_cue(AppState& state, Instant now);

// Makes `area` current; the one it replaces joins the earlier maps.
void replace_area(AppState& state, Area area);
// Appends to the earlier maps, dropping the oldest beyond eight. A map equal
// to the current one or to one already kept is not added again, so that the
// same cached area coming back cannot push the real earlier maps out.
void keep_previous_area(AppState& state, Area area);

// Near the map's edge, asks the worker for the next neighbourhood.
void check_map_coverage(AppState& state, bool forced, Instant now);

// R: the map check at once, with its answer: sent, already under way, none
// in the demo, or the map here is current.
void check_map_now(AppState& state, Instant now);

// The great-circle point 350 m ahead along the heading, longitude in -180..180.
Point point_ahead_350m(double lat, double lon, double heading);

// A heading brought into [0, 360): -0, and a sum that rounds up to 360, are 0,
// so no "-0" or "360" is ever shown or spoken.
double normalized_heading(double degrees);

// Writes the heading in force into the Heading edit, which Face reads back.
void show_heading(AppState& state);

bool is_demo(const Area& area);
bool main_window_in_foreground(const AppState& state);

}  // namespace vl::explore

namespace vl::ui {

// Forgets what the walking speech said, as at a fresh start at the position.
void reset_walk_announcer(AppState& state);
// Whether start-up must check the map: a downloaded area older than version 9
// or the empty OpenStreetMap stand-in.
bool map_needs_check(const Area& area);
// The map check without its distance and time conditions (R, start-up).
void check_map_coverage_forced(AppState& state);

}  // namespace vl::ui
