#include "screens/options.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
namespace {

constexpr int kWaitStep = 5;
constexpr int kWaitStops = 7;  // Off, 5, ..., 30
constexpr double kSpeedLowest = 10.0;
constexpr double kSpeedStep = 5.0;
constexpr int kSpeedStops = 25;  // 10, 15, ..., 130

int wrap(int index, int count) { return ((index % count) + count) % count; }

constexpr std::uint64_t kBudgetStopsMb[] = {250, 500, 1024, 2048, 5120, 10240, 20480, 51200};
constexpr int kBudgetStops = static_cast<int>(std::size(kBudgetStopsMb));

// The stop nearest to a speed, the lower one on a tie.
int nearest_speed_stop(double kmh) {
  if (!(kmh > kSpeedLowest)) return 0;
  const double lower = std::floor((kmh - kSpeedLowest) / kSpeedStep);
  const int stop = static_cast<int>(std::min(lower, double{kSpeedStops - 1}));
  if (stop == kSpeedStops - 1) return stop;
  const double below = kmh - (kSpeedLowest + kSpeedStep * stop);
  const double above = (kSpeedLowest + kSpeedStep * (stop + 1)) - kmh;
  return above < below ? stop + 1 : stop;
}

double& fallback_field(FallbackSpeeds& speeds, std::size_t row) {
  switch (row) {
    case 3:
      return speeds.built_up;
    case 4:
      return speeds.suburban;
    case 5:
      return speeds.rural;
    default:
      return speeds.open_road;
  }
}

}  // namespace

std::uint8_t step_signal_wait(std::uint8_t seconds, int step) {
  // The nearest stop; a wait from 3 to 4 past one is nearer the next.
  const int stop = std::min((seconds + kWaitStep / 2) / kWaitStep, kWaitStops - 1);
  return static_cast<std::uint8_t>(wrap(stop + step, kWaitStops) * kWaitStep);
}

double step_fallback_speed(double kmh, int step) {
  return kSpeedLowest + kSpeedStep * wrap(nearest_speed_stop(kmh) + step, kSpeedStops);
}

std::uint64_t step_data_budget(std::uint64_t megabytes, int step) {
  int nearest = 0;
  for (int i = 1; i < kBudgetStops; ++i) {
    const auto gap = [&](int stop) {
      const std::uint64_t at = kBudgetStopsMb[stop];
      return at > megabytes ? at - megabytes : megabytes - at;
    };
    if (gap(i) < gap(nearest)) nearest = i;
  }
  // The budget stops at its ends: a wrap from 50 GB to 250 MB would remove maps.
  return kBudgetStopsMb[std::clamp(nearest + step, 0, kBudgetStops - 1)];
}

void step_option_row(DrivingSettings& s, std::size_t row, int step) {
  switch (row) {
    case 0:
      s.route_preference = static_cast<RoutePreference>(wrap(static_cast<int>(s.route_preference) + step, 3));
      break;
    case 1:
      s.signal_wait_seconds = step_signal_wait(s.signal_wait_seconds, step);
      break;
    case 2:
      s.live_traffic = !s.live_traffic;
      break;
    case 3:
    case 4:
    case 5:
    case 6: {
      double& speed = fallback_field(s.fallback, row);
      speed = step_fallback_speed(speed, step);
      break;
    }
    case 8:
      s.ev_audio = !s.ev_audio;
      break;
    case 9:
      s.ev_volume = static_cast<std::uint8_t>(std::clamp(s.ev_volume + 10 * step, 0, 100));
      break;
    case kDataBudgetRow:
      s.data_budget_mb = step_data_budget(s.data_budget_mb, step);
      break;
    default:
      break;
  }
}

void switch_map_source(AppState& state) {
  // The position stays; the route, the drive, the earlier maps and the undo
  // history belonged to the old source.
  std::optional<Point> destination;
  if (state.drive.car) {
    destination = state.drive.car->route.destination;
  } else if (state.routes.active) {
    destination = state.routes.active->route.destination;
  }
  const char* ended = state.drive.car       ? "Virtual drive ended for the new map source."
                      : state.routes.active ? "Route ended for the new map source."
                                            : nullptr;
  if (destination && state.audio->beacon_position() == destination) state.audio->stop_cues();
  state.routes.active.reset();
  state.drive = {};
  state.previous_areas.clear();
  state.walk.undo_history.clear();
  const Point here{state.walk.lat, state.walk.lon};
  state.area = state.driving.google_mode ? google_placeholder_area(here) : osm_placeholder_area(here);
  reset_walk_announcer(state);
  set_control_text(state, state.controls.map_credits_label,
                   state.driving.google_mode ? kGoogleMapCredits : kOsmMapCredits);
  set_control_text(state, state.controls.service_credits_label,
                   state.driving.google_mode ? kGoogleServiceCredits : kOsmServiceCredits);
  if (ended) announce(state, ended);
  request_source_neighborhood(state, state.driving.google_mode);
}

void change_option(AppState& state, int step) {
  const std::optional<std::size_t> row = selected_row_index(state);
  if (!row) return;
  if (*row == kMapSourceRow) {
    if (state.requests.in_flight) {
      announce(state, kWaitBeforeMapSource);
      return;
    }
    if (!state.driving.google_mode) {
      // Only whether there is a key counts here; every Google request loads it again.
      if (Result<std::string> key = load_google_key(); !key) {
        announce(state, key.error());
        return;
      }
    }
    state.driving.google_mode = !state.driving.google_mode;
  } else {
    step_option_row(state.driving, *row, step);
  }

  fill_list(state);
  state.window->set_list_selection(state.controls.places_list, static_cast<int>(*row % kRowsPerPage));
  state.window->set_focus(state.controls.places_list);

  if (Status saved = save_driving_settings(state.driving); !saved) {
    announce(state, not_saved_sentence("The options change", kDrivingSettingsFile, saved.error()));
  }
  announce(state, option_rows(state.driving)[*row]);
  if (*row == kMapSourceRow) {
    switch_map_source(state);
  } else if (*row == kDataBudgetRow) {
    // Stepping removes nothing: the budget comes into force when the options are left.
  } else {
    explore::apply_driving_settings_to_drive(state);
  }
}

}  // namespace vl::ui
