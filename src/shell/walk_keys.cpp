/*
 * Turns a key press into one walk command and carries it out. The key routing decides which
 * command a key and Shift stand for, and a single switch then calls the function that does the
 * work, in most branches handing over the state and, where a move or a drive depends on it, the
 * time. The entry point at the end supplies that time. A separate table gives the commands their
 * names as text and plays no part in carrying them out.
 */
#include "shell/walk_keys.hpp"

#include "app/app_state.hpp"
#include "app/speech.hpp"
#include "common/format.hpp"
#include "explore/describe.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "explore/walk.hpp"
#include "explore/walking_route.hpp"
#include "explore/weather_requests.hpp"
#include "navigation/following.hpp"
#include "screens/guide.hpp"
#include "screens/place_lists.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"

namespace vl::explore {
namespace {

struct NamedCommand {
  WalkCommand command;
  std::string_view name;
};

// Searched from the top by walk_command_name. A command missing here still builds, but is then
// named "none", just like None itself.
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

}  // namespace

// Shift is the only modifier passed on, so a key held with Ctrl or Alt looks the same here as the
// key alone.
WalkCommand walk_command(int key, bool shift) { return ui::walk_row_command(key, shift); }

std::string_view walk_command_name(WalkCommand command) {
  for (const NamedCommand& named : kNames) {
    if (named.command == command) return named.name;
  }
  return "none";
}

// The switch has no default, so a compiler that checks enum switches can point out a new command
// without a case; at run time such a command would do nothing. The called functions return
// nothing, and returning their call ends a case without a break.
void handle_walk_key(AppState& state, int key, bool shift, Instant now) {
  switch (walk_command(key, shift)) {
    case WalkCommand::None:
      return;
    case WalkCommand::StepWest:
      // The first angle is the way to move and the second the way to face, so a compass step also
      // turns the walker in its direction.
      return step(state, 270.0, 270.0, now);
    case WalkCommand::StepNorth:
      return step(state, 0.0, 0.0, now);
    case WalkCommand::StepEast:
      return step(state, 90.0, 90.0, now);
    case WalkCommand::StepSouth:
      return step(state, 180.0, 180.0, now);
    case WalkCommand::StepForward:
      return step(state, state.walk.heading, state.walk.heading, now);
    case WalkCommand::StepBack:
      // Moves backwards while still facing ahead. The sum is not brought back under 360 here: at
      // heading 270 the direction passed is 450, which is 90 after a full turn.
      return step(state, state.walk.heading + 180.0, state.walk.heading, now);
    case WalkCommand::TurnLeft:
      // A negative amount turns left. This pair uses the increment kept in the walk state, while
      // the one-degree pair ignores it.
      return turn(state, -state.walk.turn_increment);
    case WalkCommand::TurnRight:
      return turn(state, state.walk.turn_increment);
    case WalkCommand::TurnLeftOneDegree:
      return turn(state, -1.0);
    case WalkCommand::TurnRightOneDegree:
      return turn(state, 1.0);
    case WalkCommand::LongerStep:
      return change_step_length(state, +1);
    case WalkCommand::ShorterStep:
      return change_step_length(state, -1);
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
      return ui::request_place_info(state, true);
    case WalkCommand::Beacon:
      return toggle_beacon(state);
    case WalkCommand::StreetPreview:
      return ui::open_street_preview(state);
    case WalkCommand::Snap:
      return snap_to_street(state, now);
    case WalkCommand::Bookmark:
      // With the list of saved places on show, the new bookmark has to appear in it, so the save
      // is given a callback that refreshes the list.
      if (state.lists.screen == ui::Screen::SavedPlaces) {
        // The user may have left the list by the time the save is made.
        save_bookmark(state, true, [](AppState& s) {
          if (s.lists.screen == ui::Screen::SavedPlaces) ui::refresh_saved_places(s);
        });
        return;
      }
      save_bookmark(state);
      return;
    case WalkCommand::SavedPlaces:
      return ui::show_saved_places(state);
    case WalkCommand::CheckMap:
      return check_map_now(state, now);
    case WalkCommand::Mute:
      return toggle_mute(state);
    case WalkCommand::Coordinates:
      // In the sixth decimal place, one unit of latitude is about 11 cm on the ground.
      return ui::announce(state, "Latitude " + format_coordinate(state.walk.lat, 6) + ", longitude " +
                                     format_coordinate(state.walk.lon, 6));
    case WalkCommand::Centre:
      // The present heading is passed along, so the jump to the centre of the area leaves the
      // walker facing the same way.
      move_and_answer(state, state.area.center.lat, state.area.center.lon, state.walk.heading, now);
      return;
    case WalkCommand::Undo:
      return undo_move(state, now);
    case WalkCommand::Follow:
      return follow_route(state, now);
    case WalkCommand::NextInstruction:
      // The car is asked first: during a drive the key answers for the drive's route, from the
      // metres travelled so far, even if a walking route is active.
      if (state.drive.car)
        return ui::announce(state, next_instruction(state.drive.car->route, state.drive.car->travelled_m));
      return ui::announce(
          state, state.routes.active ? route_instruction_text(state.walk, state.routes) : "No active route.");
    case WalkCommand::RouteSummary:
      // For a drive the summary takes account of the distance already travelled; for a walking
      // route it is made from the route alone.
      if (state.drive.car)
        return ui::announce(state, route_summary_ahead(state.drive.car->route, state.drive.car->travelled_m));
      return ui::announce(
          state, state.routes.active ? route_summary(state.routes.active->route) : "No active route.");
    case WalkCommand::RoutePrompt:
      // The list comes up first, because the sentence asks for a choice from it.
      ui::show_all_pois(state);
      return ui::announce(state, "Select a POI, then press G or Ctrl+Enter to route there.");
    case WalkCommand::Recalculate:
      // Has to come before the next statement, which reads through `active`. Only the name and the
      // destination are handed on, so the old route's path has no part in the new plan.
      if (!state.routes.active) return ui::announce(state, "No route to recalculate.");
      return plan_walking_route(state,
                                {state.routes.active->route.name, state.routes.active->route.destination});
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

// Reads the state's clock once for each key press, so that everything the key sets off works with
// the same moment.
void handle_walk_key(AppState& state, int key, bool shift) {
  explore::handle_walk_key(state, key, shift, state.clock->now());
}

}  // namespace vl::ui
