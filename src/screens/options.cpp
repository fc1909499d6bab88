/*
 * Steps the selected option and carries out what the change means for the running program.
 * change_option first checks that a map-source change can go ahead, then steps the setting,
 * redraws the list, saves, speaks the new value and applies the row's effect. For the map source
 * that is switch_map_source, which reads the already stepped google_mode and so has to run after
 * the step.
 */
#include "screens/options.hpp"

#include <optional>
#include <span>
#include <string>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/lists.hpp"
#include "app/option_rows.hpp"
#include "app/session.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "data/store.hpp"
#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "google/google_key.hpp"

namespace vl::ui {

// Changes the settings alone: nothing is saved, spoken or applied, and a row past the table's end
// does nothing.
void step_option_row(Settings& s, std::size_t row, int step) {
  const std::span<const OptionRow> rows = option_row_table();
  if (row < rows.size() && rows[row].effect != OptionEffect::map_source) rows[row].step(s, step);
}

void switch_map_source(AppState& state) {
  // The position stays; the route, the drive, the earlier maps and the undo
  // history belonged to the old source.
  std::optional<Point> destination;
  // Read before the resets below clear both; a running drive takes precedence over an active
  // route.
  if (state.drive.car) {
    destination = state.drive.car->route.destination;
  } else if (state.routes.active) {
    destination = state.routes.active->route.destination;
  }
  const char* ended = state.drive.car       ? "Virtual drive ended for the new map source."
                      : state.routes.active ? "Route ended for the new map source."
                                            : nullptr;
  // Cues stop only when the beacon stands at the ended route's destination; a beacon set elsewhere
  // keeps sounding.
  if (destination && state.audio->beacon_position() == destination) state.audio->stop_cues();
  state.routes.active.reset();
  state.drive = {};
  state.previous_areas.clear();
  state.walk.undo_history.clear();
  const Point here{state.walk.lat, state.walk.lon};
  state.area = state.settings.google_mode ? google_placeholder_area(here) : osm_placeholder_area(here);
  reset_walk_announcer(state);
  set_control_text(state, state.controls.map_credits_label,
                   state.settings.google_mode ? kGoogleMapCredits : kOsmMapCredits);
  set_control_text(state, state.controls.service_credits_label,
                   state.settings.google_mode ? kGoogleServiceCredits : kOsmServiceCredits);
  if (ended) announce(state, ended);
  request_source_neighborhood(state, state.settings.google_mode);
}

void change_option(AppState& state, int step) {
  const std::optional<std::size_t> row = selected_row_index(state);
  if (!row) return;
  const OptionRow& option = option_row_table()[*row];
  if (option.effect == OptionEffect::map_source) {
    // Both refusals return before the step, so the setting, the list and the saved file stay as
    // they were.
    if (state.requests.in_flight) {
      announce(state, kWaitBeforeMapSource);
      return;
    }
    // This is still the value before the step, so the key is needed only when Google is being
    // turned on.
    if (!state.settings.google_mode) {
      // Only whether there is a key counts here; every Google request loads it again.
      if (Result<std::string> key = load_google_key(); !key) {
        announce(state, key.error());
        return;
      }
    }
  }
  option.step(state.settings, step);

  fill_list(state);
  state.window->set_list_selection(state.controls.places_list, static_cast<int>(*row % kRowsPerPage));
  state.window->set_focus(state.controls.places_list);

  // A failed save is announced, but the change stays in memory and still takes effect below.
  if (Status saved = save_settings(state.settings); !saved) {
    announce(state, not_saved_sentence("The options change", kSettingsFile, saved.error()));
  }
  announce(state, option_row_text(option, state.settings));
  switch (option.effect) {
    case OptionEffect::map_source:
      switch_map_source(state);
      break;
    case OptionEffect::on_leaving:
      // Stepping removes nothing: the budget comes into force when the options are left.
      break;
    case OptionEffect::drive:
      explore::apply_settings_to_drive(state);
      break;
  }
}

}  // namespace vl::ui
