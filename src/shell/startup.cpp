/*
 * Takes the program from the check for a running copy, made before there is a window, to the
 * greeting, and at the end saves the session. Start-up restores the session and settings first,
 * then settles which map source this run uses, and only then shows the window and speaks.
 * Questions and requests for new map data come last, so the user hears where they are before
 * anything changes it.
 */
#include "shell/startup.hpp"

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/file_writes.hpp"
#include "app/map_index.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "common/format.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"
#include "explore/moving.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "screens/pc_location.hpp"
#include "screens/route_screen.hpp"
#include "shell/startup_services.hpp"

namespace vl::ui {

std::string welcome_location_text(const AppState& state) {
  // Tested first, so that no street is looked up in an area that does not reach the saved
  // position.
  if (!area_covers(state.area, state.walk.lat, state.walk.lon)) return std::string(kCoverageLoading);
  std::string text = current_street_text(state.area, state.walk.lat, state.walk.lon, &map_index(state));
  text += ", facing ";
  text += compass_name(state.walk.heading);
  text += '.';
  return text;
}

std::string welcome_text(std::string_view area_name, std::string_view nvda_status,
                         std::string_view location_text) {
  std::string text = "Vanterlook. ";
  text += area_name;
  text += ". ";
  text += nvda_status;
  text +=
      ". Explore with the top-row actions, or press Escape for virtual walking. F1 opens the README in your "
      "browser. ";
  text += location_text;
  return text;
}

bool hand_over_to_running_copy(const std::function<void(std::string_view)>& say) {
  // Only another_copy turns this run away; with every other outcome of the claim start-up goes on.
  if (claim_data_folder() != FolderClaim::another_copy) return false;
  // The sentence after the window change, which the screen reader speaks first.
  (void)show_copy_holding_data_folder();
  say(kAlreadyRunning);
  return true;
}

void start_up(AppState& state, const std::function<void(AppState&)>& load_speech) {
  // Before the worker starts writing caches.
  remove_stale_temporaries();
  start_worker(state);
  restore_session(state);
  // Kept until speech is loaded and the first screen is up, when a missing key can be announced.
  const bool google_key_found = restore_settings(state);
  load_speech(state);
  open_audio_output(state);

  show_screen(state, Screen::Explore);
  if (state.settings.google_mode && !google_key_found) {
    // For this run only; the settings file keeps its choice.
    state.settings.google_mode = false;
    announce(state, kGoogleKeyMissing);
  }
  // Set after the fallback above: with Google Maps chosen but no key, the flag is false by now and
  // both labels credit OpenStreetMap.
  set_control_text(state, state.controls.map_credits_label,
                   state.settings.google_mode ? kGoogleMapCredits : kOsmMapCredits);
  set_control_text(state, state.controls.service_credits_label,
                   state.settings.google_mode ? kGoogleServiceCredits : kOsmServiceCredits);
  if (state.settings.google_mode) start_google_mode(state);
  settle_area_for_source(state);

  reset_walk_announcer(state);
  const bool needs_check = map_needs_check(state.area);
  project_route_progress(state.walk, state.routes);
  set_control_text(state, state.controls.heading_edit, format_fixed(state.walk.heading, 0));
  set_control_text(state, state.controls.turn_edit, format_fixed(state.walk.turn_increment, 0));

  state.window->show_main_window();
  state.window->set_focus(state.controls.walk_button);
  state.window->start_tick_timer();
  speak_deferred(state);

  announce(state, welcome_text(state.area.name, state.speech.nvda_status, welcome_location_text(state)));

  // An empty value means the question was never answered. Both answers are saved, so a No is
  // remembered as well.
  if (std::optional<bool> stored = read_start_location_preference(state)) {
    state.start_at_pc_location = *stored;
    if (*stored) request_pc_location(state);
  } else {
    const bool yes = state.window->ask_yes_no(kStartLocationQuestion, kStartLocationCaption);
    state.start_at_pc_location = yes;
    save_start_location_preference(state, yes);
    if (yes) request_pc_location(state);
  }
  if (needs_check) check_map_coverage_forced(state);
}

void shut_down(AppState& state) {
  // Comes before the wait, so that a write it hands over is among those finished.
  save_session(state);
  // Nothing handed to the save thread may be lost at exit.
  finish_file_writes(state);
}

}  // namespace vl::ui
