/*
 * Turns key presses and control notifications into calls on the screens and the explore code. The
 * two entry points only gather context: handle_key_down collects focus, screen and list state for
 * route_key, and handle_command gives command_action the control id, the notification, the list
 * kind and the mute state. Each gets back an Action, and run_action alone carries it out on the
 * shared AppState. For a key, the returned bool says whether it was used up or should go on to the
 * focused control.
 */
#include "shell/commands.hpp"

#include <string>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "explore/describe.hpp"
#include "explore/drive.hpp"
#include "explore/street_preview.hpp"
#include "explore/weather_requests.hpp"
#include "screens/guide.hpp"
#include "screens/options.hpp"
#include "screens/pc_location.hpp"
#include "screens/place_lists.hpp"
#include "screens/route_screen.hpp"
#include "screens/search_screen.hpp"
#include "shell/list_actions.hpp"
#include "shell/walk_keys.hpp"

namespace vl::ui {
namespace {

// Switches the screen before moving the focus, so the walk button is on the current screen when it
// gets it. It announces nothing itself; a caller that wants the place spoken adds
// describe_location.
void to_explore(AppState& state) {
  show_screen(state, Screen::Explore);
  state.window->set_focus(state.controls.walk_button);
}

void fix_the_map(AppState& state) {
  if (state.settings.google_mode) {
    announce(state, kGoogleFixTheMap);
    return;
  }
  // With no shell object, or when the start fails, the address is spoken instead, so the user can
  // still open it by hand.
  if (!state.shell || !state.shell->start_explorer(kFixTheMapAddress)) {
    announce(state, "Open " + std::string(kFixTheMapAddress) + " in your browser.");
  }
}

void open_options(AppState& state) {
  // fill_list is given only the state, so kind and page have to be set before it runs. Page 0 also
  // clears a page number left by the list shown before.
  state.lists.kind = ListKind::Options;
  state.lists.page = 0;
  show_screen(state, Screen::Options);
  fill_list(state);
  state.window->set_focus(state.controls.places_list);
  announce(state, kOptionsIntro);
}

}  // namespace

// Returns false in two cases only: PassOn, and a ChangePage that had to move a page and did not.
// An action that finds nothing to do still counts as handled. The meaning of a.flag depends on the
// kind, so it must be read together with the function it is passed to.
bool run_action(AppState& state, const Action& a) {
  switch (a.kind) {
    case ActionKind::PassOn:
      return false;
    case ActionKind::Nothing:
      break;
    case ActionKind::CancelSpeech:
      nvda_cancel(state.nvda);
      break;
    case ActionKind::OpenSearch:
      open_search(state, a.flag);
      break;
    case ActionKind::RequestPlaceInfo:
      request_place_info(state);
      break;
    case ActionKind::StartAtPcLocationOn: {
      // The jump keeps turning the start preference on, the only way back to
      // it after the start-up question; a change is never silent.
      const bool was_on = state.start_at_pc_location;
      state.start_at_pc_location = true;
      // The save stands first in the condition so that it runs even when the preference was
      // already on. The announcement needs both a successful save and a real change.
      if (save_start_location_preference(state, true) && !was_on) announce(state, kStartAtPcLocationOn);
      request_pc_location(state);
      break;
    }
    case ActionKind::StartAtPcLocationOff:
      state.start_at_pc_location = false;
      save_start_location_preference(state, false);
      announce(state, kStartAtPcLocationOff);
      break;
    case ActionKind::OpenHelp:
      open_help(state);
      break;
    case ActionKind::ReturnToExplore:
      to_explore(state);
      describe_location(state);
      break;
    // Unlike ReturnToExplore, this describes the location before the focus moves to the walk
    // button; BackToExplore moves there without describing it.
    case ActionKind::MyLocation:
      show_screen(state, Screen::Explore);
      describe_location(state);
      state.window->set_focus(state.controls.walk_button);
      break;
    case ActionKind::BackToExplore:
      to_explore(state);
      break;
    case ActionKind::ChangePage: {
      // change_page may move either the main list or the directions, so both page numbers are
      // noted and a change in one is enough.
      const std::uint64_t list_before = state.lists.page;
      const std::uint64_t directions_before = state.lists.directions_page;
      change_page(state, a.delta, a.flag);
      const bool changed =
          state.lists.page != list_before || state.lists.directions_page != directions_before;
      // With both numbers as before, the key is handed back, so the focused control can still act
      // on it.
      if (a.only_if_page_changed && !changed) return false;
      break;
    }
    case ActionKind::RouteToSelection:
      route_to_selection(state);
      break;
    case ActionKind::NextTabStop:
      state.window->focus_next_tab_stop(state.controls.transcript_edit, a.flag);
      break;
    case ActionKind::SubmitSearch:
      submit_search(state);
      break;
    case ActionKind::StartDriveTour:
      start_drive_tour(state);
      break;
    case ActionKind::ActivateSelection:
      activate_selection(state);
      break;
    case ActionKind::WalkKey:
      handle_walk_key(state, a.key, a.shift);
      break;
    case ActionKind::FaceHeading:
      face_heading(state);
      break;
    case ActionKind::ApplyTurnIncrement:
      apply_turn_increment(state);
      break;
    case ActionKind::ChangeOption:
      change_option(state, a.delta);
      break;
    case ActionKind::ShowCategories:
      show_categories(state);
      break;
    case ActionKind::PreviewSelectedPlace:
      preview_selected_row(state);
      break;
    case ActionKind::FixTheMap:
      fix_the_map(state);
      break;
    case ActionKind::ShowDirectionalPlaces:
      show_directional_places(state, a.flag);
      break;
    case ActionKind::OpenRouteScreen:
      open_route_screen(state);
      break;
    case ActionKind::ShowSavedPlaces:
      show_saved_places(state);
      break;
    case ActionKind::OpenStreetPreview:
      open_street_preview(state);
      break;
    case ActionKind::RequestWeather:
      request_weather(state, a.flag);
      break;
    case ActionKind::OpenOptions:
      open_options(state);
      break;
    case ActionKind::WalkBeaconThenExplore:
      // Takes the same path as pressing K without Shift, so the menu-like action and the key
      // cannot drift apart.
      handle_walk_key(state, vk_letter('K'), false);
      to_explore(state);
      break;
    case ActionKind::SelectAll:
      // With the focus on anything but a child control nothing is selected, yet the key still
      // counts as handled.
      if (const FocusState focus = state.window->focus(); focus.kind == FocusState::Kind::Child)
        state.window->select_all(focus.control);
      break;
  }
  return true;
}

bool handle_key_down(AppState& state, const KeyEvent& key) {
  KeyContext context;
  context.focus = routing_focus(state.window->focus());
  context.screen = state.lists.screen;
  context.list_kind = state.lists.kind;
  context.destination_search = state.search.destination;
  // Selection and count are asked for only when one of the two lists has the focus; otherwise
  // route_key sees the defaults of KeyContext.
  if (context.focus == state.controls.places_list || context.focus == state.controls.directions_list) {
    context.list_selection = state.window->list_selection(*context.focus);
    context.list_count = state.window->list_count(*context.focus);
  }
  return run_action(state, route_key(key, context));
}

void handle_command(AppState& state, int control_id, int notification) {
  // The result is dropped because a notification, unlike a key, has no control waiting to receive
  // it.
  run_action(state, command_action(control_id, notification, {state.lists.kind, state.speech.muted}));
}

}  // namespace vl::ui
