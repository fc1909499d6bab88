/*
 * Turns one key press in the walk view into one command and carries it out on the shared AppState.
 * walk_command maps the virtual-key code and Shift to a WalkCommand, and handle_walk_key switches
 * on it, running a helper here or a call into the ui or moving code. Steps, snapping, centring and
 * route following work out a target point and hand it to move_to, while a turn and an undo write
 * the position or heading themselves and so must refresh what depends on it. The spoken sentence
 * goes out through ui::announce, usually last, once the state it describes is in place.
 */
#include "explore/walk_keys.hpp"

#include <algorithm>
#include <cmath>

#include "audio_engine/audio_engine.hpp"
#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/portable_math.hpp"
#include "data/store.hpp"
#include "explore/describe.hpp"
#include "explore/moving.hpp"
#include "explore/tick.hpp"
#include "explore/walking_route.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "ui/app_state.hpp"
#include "ui/commands.hpp"
#include "ui/control_text.hpp"
#include "ui/handlers.hpp"
#include "ui/key_routing.hpp"
#include "ui/lists.hpp"
#include "ui/speech.hpp"

namespace vl::explore {
namespace {

// Divides a length in metres into an angle in radians for step_destination, so it scales how far a
// step really goes.
constexpr double kEarthRadiusM = 6371000.0;
// The refusal sentence in snap spells out 100 metres by hand, so the two have to change together.
constexpr double kSnapLimitM = 100.0;
constexpr std::size_t kNearestPlacesCount = 10;

// Windows gives the numpad plus and minus codes of their own, apart from the main-row keys, so
// each needs its own constant. The Oem codes stand for key positions whose characters vary with
// the keyboard layout.
constexpr int kAdd = 107;
constexpr int kSubtract = 109;
constexpr int kOemPlus = 187;
constexpr int kOemMinus = 189;
constexpr int kOemOpenBracket = 219;
constexpr int kOemCloseBracket = 221;
constexpr int kSpace = 32;

// The name is a view, not a copy, so it has to point at text that outlives the table; the string
// literals below do.
struct NamedCommand {
  WalkCommand command;
  std::string_view name;
};

// walk_command_name searches this by command, so the order is free, but a command left out would
// be named "none".
constexpr NamedCommand kNames[] = {
    {WalkCommand::None, "none"},
    {WalkCommand::StepWest, "step west"},
    {WalkCommand::StepNorth, "step north"},
    {WalkCommand::StepEast, "step east"},
    {WalkCommand::StepSouth, "step south"},
    {WalkCommand::StepForward, "step forward"},
    {WalkCommand::StepBack, "step back"},
    {WalkCommand::TurnLeft, "turn left"},
    {WalkCommand::TurnRight, "turn right"},
    {WalkCommand::TurnLeftOneDegree, "turn left one degree"},
    {WalkCommand::TurnRightOneDegree, "turn right one degree"},
    {WalkCommand::LongerStep, "longer step"},
    {WalkCommand::ShorterStep, "shorter step"},
    {WalkCommand::AllPlaces, "all places"},
    {WalkCommand::Describe, "describe"},
    {WalkCommand::FullAddress, "full address"},
    {WalkCommand::AroundMe, "around me"},
    {WalkCommand::AheadOfMe, "ahead of me"},
    {WalkCommand::Categories, "categories"},
    {WalkCommand::NearestPlaces, "nearest places"},
    {WalkCommand::PlaceInfo, "place info"},
    {WalkCommand::Beacon, "beacon"},
    {WalkCommand::StreetPreview, "street preview"},
    {WalkCommand::Snap, "snap"},
    {WalkCommand::Bookmark, "bookmark"},
    {WalkCommand::SavedPlaces, "saved places"},
    {WalkCommand::CheckMap, "check map"},
    {WalkCommand::Mute, "mute"},
    {WalkCommand::Coordinates, "coordinates"},
    {WalkCommand::Centre, "centre"},
    {WalkCommand::Undo, "undo"},
    {WalkCommand::Follow, "follow"},
    {WalkCommand::NextInstruction, "next instruction"},
    {WalkCommand::RouteSummary, "route summary"},
    {WalkCommand::RoutePrompt, "route prompt"},
    {WalkCommand::Recalculate, "recalculate"},
    {WalkCommand::EndOrCancel, "end or cancel"},
    {WalkCommand::PauseDrive, "pause drive"},
    {WalkCommand::Weather, "weather"},
    {WalkCommand::Options, "options"},
    {WalkCommand::Help, "help"},
};

std::string step_text(const AppState& state) {
  return "Step " + format_int(step_length_m(state.step_index)) + " metres";
}

// The destination is worked out from the position before the move, so state must not change ahead
// of that line. Direction and facing are separate arguments because a step back moves one way
// while the walker goes on facing the other.
void step(AppState& state, double direction_deg, double new_heading, Instant now) {
  play_movement_cue(state, now);
  const Point to = step_destination(state.lat, state.lon, direction_deg, step_length_m(state.step_index));
  move_to(state, to.lat, to.lon, new_heading, now);
}

void turn(AppState& state, double degrees) {
  // The sum can leave the circle, for example 355 + 10 = 365, so it is normalized before it is
  // stored and spoken.
  const double heading = normalized_heading(state.heading + degrees);
  state.heading = heading;
  // A turn does not pass through move_to, so the listener is told here; otherwise spatial cues
  // would keep sounding from the old facing.
  state.audio->update_listener(state.lat, state.lon, heading, main_window_in_foreground(state));
  show_heading(state);
  ui::announce(state, std::string(degrees < 0.0 ? "Left " : "Right ") + format_fixed(std::fabs(degrees), 0) +
                          " degrees. Facing " + std::string(compass_name(heading)) + " at " +
                          format_fixed(heading, 0) + " degrees");
}

// Looks only through the roads of the area now loaded. An empty result means there is no road to
// measure against, which gets a different sentence from a road that is too far away.
void snap(AppState& state, Instant now) {
  const std::optional<NearestRoadPoint> nearest = nearest_road_point(state.area.roads, state.lat, state.lon);
  if (!nearest) {
    ui::announce(state, "No mapped streets in this neighborhood.");
    return;
  }
  // Written as a negated <= so that a NaN distance is refused too. A street at exactly 100 metres
  // still snaps.
  if (!(nearest->distance_m <= kSnapLimitM)) {
    ui::announce(state, "No mapped street within 100 metres.");
    return;
  }
  move_to(state, nearest->lat, nearest->lon, state.heading, now);
}

// Reads the whole list, appends one entry and writes it back. Each failure is spoken and ends the
// command before the next write. Entries are not compared, so pressing B twice in one spot adds
// two.
void save_bookmark(AppState& state) {
  BookmarksFile file = load_bookmarks();
  // A missing file is no failure: it leaves the list empty and this becomes the first bookmark.
  if (!file.places && !file.missing) {
    // Writing now would replace the saved places that could not be read.
    ui::announce(state, failure_sentence("Your saved places could not be read, so nothing was saved: ",
                                         file.places.error(), "."));
    return;
  }
  std::vector<SearchResult> places;
  if (file.places) places = std::move(file.places).value();
  // The same point goes into the bookmark and into the cache name; both have to come from one
  // value to belong together.
  const Point here{state.lat, state.lon};
  places.push_back(
      {state.area.name + ": " + format_fixed(here.lat, 5) + ", " + format_fixed(here.lon, 5), here});
  // The neighbourhood is written before the list. If this fails, the list on disk is untouched and
  // no bookmark exists without its map; if the list fails afterwards, only an unlisted cache file
  // remains.
  if (Status saved = save_area_cache(area_cache_name("v9", here), state.area); !saved) {
    ui::announce(state, saved.error());
    return;
  }
  if (Status saved = save_bookmarks(places); !saved) {
    ui::announce(state, saved.error());
    return;
  }
  ui::announce(state, "Bookmark and its neighborhood saved for offline use. Press J to browse bookmarks.");
}

void toggle_mute(AppState& state) {
  state.muted = !state.muted;
  if (state.muted) {
    // Running speech is cancelled before the new sentence is announced, since a cancel after it
    // could cut it off. Unmuting does not restart a beacon stopped here.
    ui::nvda_cancel(state.nvda);
    state.audio->stop_cues();
    ui::announce(state, "Automatic speech and spatial cues off.");
  } else {
    ui::announce(state, "Automatic speech and spatial cues on.");
  }
}

// Each press takes one entry off the end of the history, so repeated presses walk further back.
// With an empty history nothing changes, and a running drive goes on.
void undo(AppState& state, Instant now) {
  if (state.undo_history.empty()) {
    ui::announce(state, "No earlier position.");
    return;
  }
  // The next drive step would otherwise carry the restored position away.
  if (state.drive) {
    state.drive.reset();
    ui::announce(state, "Virtual drive ended. Exploring from this position.");
  }
  // A copy, because a reference into the history would dangle after pop_back.
  const UndoEntry entry = state.undo_history.back();
  state.undo_history.pop_back();
  state.lat = entry.lat;
  state.lon = entry.lon;
  state.heading = entry.heading;
  // Progress and notices start again from the restored position.
  if (state.route) state.route = new_active_route(state.route->route);
  // Face would otherwise turn back to the heading that was undone.
  show_heading(state);
  // Both calls work from the state, so they come after position, heading and route have been
  // restored.
  update_after_move(state, now);
  check_map_coverage(state, false, now);
}

// A drive is dealt with first and returns, so a walking route underneath survives this press and
// needs a second one to be cancelled.
void end_or_cancel(AppState& state) {
  if (state.drive) {
    state.drive.reset();
    ui::save_session(state);
    ui::announce(state, "Virtual drive ended. You can explore from here.");
    return;
  }
  // Compared while the route still exists, so this must come before drop_walking_route. A beacon
  // toward some other place does not match the destination and keeps sounding.
  const std::optional<Point> beacon = state.audio->beacon_position();
  if (state.route && beacon && *beacon == state.route->route.destination) state.audio->stop_cues();
  drop_walking_route(state);
  // Counted up even without an active route, so that a route asked for earlier no longer carries
  // the current number.
  ++state.route_generation;
  ui::show_screen(state, ui::Screen::Explore);
  state.window->set_focus(state.walk_button);
  ui::announce(state, "Route cancelled.");
}

void follow(AppState& state, Instant now) {
  if (!state.route) {
    ui::announce(state, "No active route. Ctrl+D finds a destination.");
    return;
  }
  // Advances by the current step length, so at index 3 F covers 25 metres; the pose's bearing
  // becomes the new heading.
  const RoutePose pose =
      follow_route_step(*state.route, state.lat, state.lon, step_length_m(state.step_index));
  play_movement_cue(state, now);
  move_to(state, pose.lat, pose.lon, pose.bearing, now);
}

void pause_drive(AppState& state, Instant now) {
  if (!state.drive) {
    ui::announce(state, "Select a destination in a place or search list, then choose Drive tour.");
    return;
  }
  state.drive->paused = !state.drive->paused;
  // Set on pausing and on resuming, so that the time spent paused does not count as time driven.
  state.drive->tick_clock = now;
  ui::announce(state, state.drive->paused ? "Virtual drive paused." : "Virtual drive resumed.");
}

// Holds its own copy of the name, so it stays valid whatever happens to the list row it was taken
// from.
struct BeaconTarget {
  std::string name;
  Point position;
};

// The selected row of a list of places or road choices while its screen
// shows, else the followed route's destination.
std::optional<BeaconTarget> beacon_target_of(const AppState& state) {
  using ui::ListKind;
  const bool list_screen =
      state.screen == ui::Screen::NearbyPlaces || state.screen == ui::Screen::StreetPreview;
  const bool place_list =
      state.list_kind == ListKind::CategoryPlaces || state.list_kind == ListKind::AllPois ||
      state.list_kind == ListKind::DirectionalPlaces || state.list_kind == ListKind::RoadChoices;
  // Both tests are needed: the screen alone does not say what its rows are, and the list kind
  // alone does not say that the list is showing.
  if (list_screen && place_list) {
    const std::optional<std::size_t> row = ui::selected_row_index(state);
    // With no selection, or a row number past the end of the rows, the target falls through to the
    // route's destination.
    if (row && *row < state.list_rows.size()) {
      const ui::ListRow& selected = state.list_rows[*row];
      return BeaconTarget{selected.label, {selected.lat, selected.lon}};
    }
  }
  if (state.route) return BeaconTarget{state.route->route.name, state.route->route.destination};
  return std::nullopt;
}

// The labels of the ten nearest places, address points left out.
std::string nearest_places_text(const AppState& state) {
  // Only the ten spoken are labelled: a label asks for the nearest road.
  std::vector<std::size_t> nearest;
  for (std::size_t i : places_by_distance(state.area, state.lat, state.lon)) {
    // Skipped before counting, so addresses do not use up any of the ten.
    if (state.area.places[i].kind == "address") continue;
    nearest.push_back(i);
    if (nearest.size() == kNearestPlacesCount) break;
  }
  const std::vector<ui::ListRow> rows =
      ui::place_rows(nearest, state.area, state.lat, state.lon, state.heading);
  if (rows.empty()) return "No nearby places.";
  std::string text;
  for (std::size_t i = 0; i < rows.size() && i < kNearestPlacesCount; ++i) {
    // The separator goes in front of every label but the first and the final full stop is added at
    // the end, so labels A, B and C read "A. B. C."
    if (!text.empty()) text += ". ";
    text += rows[i].label;
  }
  return text + ".";
}

// Muted sound is checked first, so K then neither starts nor stops a beacon. The output device is
// checked only once there is a target, so a beacon without one can still be switched off.
void beacon(AppState& state) {
  if (state.muted) {
    ui::announce(state, "Sound is muted. Press M to turn speech and spatial cues on.");
    return;
  }
  const std::optional<BeaconTarget> target = beacon_target_of(state);
  if (!target) {
    if (state.audio->beacon_position()) {
      state.audio->stop_cues();
      ui::announce(state, "Audio beacon off.");
    } else {
      ui::announce(state, "Choose a nearby place or start a route, then press K for its audio beacon.");
    }
    return;
  }
  if (!state.audio->has_output()) {
    ui::announce(state, "No audio output device available for a beacon.");
    return;
  }
  // The result tells which way the toggle went: true means the beacon now sounds, false that this
  // press stopped it.
  if (state.audio->toggle_beacon(target->position, {state.lat, state.lon}, state.heading)) {
    ui::announce(state, "Audio beacon on: " + target->name + ". Press K again to stop.");
  } else {
    ui::announce(state, "Audio beacon off.");
  }
}

}  // namespace

int step_length_m(std::uint64_t step_index) {
  // The clamp runs on the 64-bit index before the lookup, so index 3 gives 25 metres and index 9
  // is read as 5, giving 100.
  return kStepLengthsM[std::min<std::uint64_t>(step_index, kStepLengthsM.size() - 1)];
}

// Letter keys have the codes of their capitals, so 'W' is 87 with or without Shift. Shift picks
// between two commands for Q, E, Space, T and G and is ignored for the other keys.
WalkCommand walk_command(int key, bool shift) {
  // Drops the higher bits before matching: 0x10057 becomes 0x57, which is 'W'.
  switch (key & 0xFFFF) {
    case ui::VK_LEFT_KEY:
      return WalkCommand::StepWest;
    case ui::VK_UP_KEY:
      return WalkCommand::StepNorth;
    case ui::VK_RIGHT_KEY:
      return WalkCommand::StepEast;
    case ui::VK_DOWN_KEY:
      return WalkCommand::StepSouth;
    case 'W':
      return WalkCommand::StepForward;
    case 'X':
      return WalkCommand::StepBack;
    case 'Q':
      return shift ? WalkCommand::TurnLeftOneDegree : WalkCommand::TurnLeft;
    case 'E':
      return shift ? WalkCommand::TurnRightOneDegree : WalkCommand::TurnRight;
    case kAdd:
    case kOemPlus:
    case kOemCloseBracket:
      return WalkCommand::LongerStep;
    case kSubtract:
    case kOemMinus:
    case kOemOpenBracket:
      return WalkCommand::ShorterStep;
    case ui::VK_ENTER:
    case 'P':
      return WalkCommand::AllPlaces;
    case kSpace:
      return shift ? WalkCommand::FullAddress : WalkCommand::Describe;
    case 'O':
      return WalkCommand::AroundMe;
    case 'A':
      return WalkCommand::AheadOfMe;
    case 'N':
      return WalkCommand::Categories;
    case 'L':
      return WalkCommand::NearestPlaces;
    case 'I':
      return WalkCommand::PlaceInfo;
    case 'K':
      return WalkCommand::Beacon;
    case 'V':
      return WalkCommand::StreetPreview;
    case 'S':
      return WalkCommand::Snap;
    case 'B':
      return WalkCommand::Bookmark;
    case 'J':
      return WalkCommand::SavedPlaces;
    case 'R':
      return WalkCommand::CheckMap;
    case 'M':
      return WalkCommand::Mute;
    case 'C':
      return WalkCommand::Coordinates;
    case 'H':
      return WalkCommand::Centre;
    case ui::VK_BACKSPACE:
      return WalkCommand::Undo;
    case 'F':
      return WalkCommand::Follow;
    case 'T':
      return shift ? WalkCommand::RouteSummary : WalkCommand::NextInstruction;
    case 'G':
      return shift ? WalkCommand::Recalculate : WalkCommand::RoutePrompt;
    case 'U':
      return WalkCommand::EndOrCancel;
    case 'D':
      return WalkCommand::PauseDrive;
    case 'Y':
      return WalkCommand::Weather;
    case 'Z':
      return WalkCommand::Options;
    case ui::VK_F1_KEY:
      return WalkCommand::Help;
    default:
      return WalkCommand::None;
  }
}

// The view returned points at a string literal, so callers may keep it.
std::string_view walk_command_name(WalkCommand command) {
  for (const NamedCommand& named : kNames) {
    if (named.command == command) return named.name;
  }
  return "none";
}

Point step_destination(double lat, double lon, double direction_deg, double length_m) {
  // The angle the step spans at the Earth's centre, in radians: 100 metres give about 0.0000157.
  // destination_point takes its sine and cosine rather than the angle.
  const double delta = length_m / kEarthRadiusM;
  return destination_point(lat, lon, direction_deg, pmath::sin(delta), pmath::cos(delta));
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a WalkCommand is added.
void handle_walk_key(AppState& state, int key, bool shift, Instant now) {
  switch (walk_command(key, shift)) {
    case WalkCommand::None:
      return;
    case WalkCommand::StepWest:
      return step(state, 270.0, 270.0, now);
    case WalkCommand::StepNorth:
      return step(state, 0.0, 0.0, now);
    case WalkCommand::StepEast:
      return step(state, 90.0, 90.0, now);
    case WalkCommand::StepSouth:
      return step(state, 180.0, 180.0, now);
    case WalkCommand::StepForward:
      return step(state, state.heading, state.heading, now);
    case WalkCommand::StepBack:
      // The direction is not wrapped: at heading 270 it is 450, the same way as 90. The facing
      // stays at 270.
      return step(state, state.heading + 180.0, state.heading, now);
    case WalkCommand::TurnLeft:
      return turn(state, -state.turn_increment);
    case WalkCommand::TurnRight:
      return turn(state, state.turn_increment);
    case WalkCommand::TurnLeftOneDegree:
      return turn(state, -1.0);
    case WalkCommand::TurnRightOneDegree:
      return turn(state, 1.0);
    case WalkCommand::LongerStep:
      // Stops at the last entry, so at 100 metres the key only repeats the length.
      state.step_index = std::min<std::uint64_t>(state.step_index + 1, kStepLengthsM.size() - 1);
      return ui::announce(state, step_text(state));
    case WalkCommand::ShorterStep:
      // Zero is tested first because the index is unsigned and 0 - 1 would wrap to a huge number.
      // An index beyond the table, such as 9, comes down to 5, the last entry.
      state.step_index = state.step_index == 0 ? 0 : std::min<std::uint64_t>(state.step_index - 1, 5);
      return ui::announce(state, step_text(state));
    case WalkCommand::AllPlaces:
      return ui::show_all_pois(state);
    case WalkCommand::Describe:
      return ui::describe_location(state);
    case WalkCommand::FullAddress:
      return request_full_address(state);
    case WalkCommand::AroundMe:
      return ui::show_directional_places(state, false);
    case WalkCommand::AheadOfMe:
      return ui::show_directional_places(state, true);
    case WalkCommand::Categories:
      return ui::show_categories(state);
    case WalkCommand::NearestPlaces:
      return ui::announce(state, nearest_places_text(state));
    case WalkCommand::PlaceInfo:
      return ui::request_place_info(state);
    case WalkCommand::Beacon:
      return beacon(state);
    case WalkCommand::StreetPreview:
      return ui::open_street_preview(state);
    case WalkCommand::Snap:
      return snap(state, now);
    case WalkCommand::Bookmark:
      return save_bookmark(state);
    case WalkCommand::SavedPlaces:
      return ui::show_saved_places(state);
    case WalkCommand::CheckMap:
      return check_map_coverage(state, true, now);
    case WalkCommand::Mute:
      return toggle_mute(state);
    case WalkCommand::Coordinates:
      return ui::announce(
          state, "Latitude " + format_fixed(state.lat, 6) + ", longitude " + format_fixed(state.lon, 6));
    case WalkCommand::Centre:
      // Goes through move_to like a step, with the heading kept.
      return move_to(state, state.area.center.lat, state.area.center.lon, state.heading, now);
    case WalkCommand::Undo:
      return undo(state, now);
    case WalkCommand::Follow:
      return follow(state, now);
    case WalkCommand::NextInstruction:
      return ui::announce(state, state.route ? next_instruction(*state.route) : "No active route.");
    case WalkCommand::RouteSummary:
      return ui::announce(state, state.route ? route_summary(state.route->route) : "No active route.");
    case WalkCommand::RoutePrompt:
      ui::show_all_pois(state);
      return ui::announce(state, "Select a POI, then press G or Ctrl+Enter to route there.");
    case WalkCommand::Recalculate:
      if (!state.route) return ui::announce(state, "No route to recalculate.");
      // Only the name and destination are carried over; the new route starts from where the walker
      // is now.
      return plan_walking_route(state, {state.route->route.name, state.route->route.destination});
    case WalkCommand::EndOrCancel:
      return end_or_cancel(state);
    case WalkCommand::PauseDrive:
      return pause_drive(state, now);
    case WalkCommand::Weather:
      return ui::request_weather(state, true);
    case WalkCommand::Options:
      // The same as the Options button.
      ui::run_action(state, ui::Action{ui::ActionKind::OpenOptions});
      return;
    case WalkCommand::Help:
      return ui::open_help(state);
  }
}

}  // namespace vl::explore

namespace vl::ui {

// Reads the clock once per key press, so everything one command does shares the same instant.
void handle_walk_key(AppState& state, int key, bool shift) {
  explore::handle_walk_key(state, key, shift, state.clock->now());
}

}  // namespace vl::ui
