/*
 * Runs the timer's heartbeat and applies what the worker sends back. A tick moves or holds the
 * drive, places the listener, drains the reply channel and ends with the map check and the session
 * save. Replies arrive late, so the handlers compare generation numbers, distances or the drive's
 * state with the present before they use a result. Pending flags are cleared ahead of those tests,
 * because a reply that is dropped has still ended its request. Areas that arrive either replace
 * the current one or are kept beside it.
 */
#include "shell/tick.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "app/budget_check.hpp"
#include "app/control_text.hpp"
#include "app/file_writes.hpp"
#include "app/map_index.hpp"
#include "app/requests.hpp"
#include "app/screens.hpp"
#include "app/session.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "explore/describe.hpp"
#include "explore/drive.hpp"
#include "explore/drive_announcements.hpp"
#include "explore/moving.hpp"
#include "explore/walking_route.hpp"
#include "explore/weather_requests.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "screens/search_screen.hpp"
#include "services/neighborhood_download.hpp"

namespace vl::explore {

namespace {

// How far, in metres, the position may lie from the point a reply was asked for before the reply
// no longer applies. A full address is tied to its spot at 5 m, while a weather report still
// serves up to 5000 m away.
constexpr double kAddressLimitM = 5.0;
constexpr double kRouteOriginLimitM = 25.0;
// Tight because this reply leads to a jump: someone who has moved on is told about the fix instead
// of being carried off.
constexpr double kPcLocationLimitM = 2.0;
constexpr double kWeatherLimitM = 5000.0;
constexpr double kStreetLimitM = 200.0;
constexpr double kTrafficFlowLimitM = 2000.0;
constexpr double kDriveAddressLimitM = 600.0;
constexpr std::string_view kWikipediaPrefix = "https://en.wikipedia.org/";

// Strictly beyond the limit; a reply exactly at it still applies.
bool beyond(const AppState& state, const Point& p, double limit_m) {
  return haversine_m(p.lat, p.lon, state.walk.lat, state.walk.lon) > limit_m;
}

// A reply of the drive's kinds belongs to the drive that runs now. Whatever
// it carries, it ends the request in flight: a drive that keeps running
// after a new drive tour failed would otherwise wait for it for good.
bool for_running_drive(const AppState& state, std::uint64_t drive_generation) {
  // Both halves are needed. Loading a neighborhood empties the drive without touching the
  // generation here, so the number can still match when no car is left.
  return state.drive.car && drive_generation == state.requests.drive_generation;
}

double centre_distance(const Area& area, double lat, double lon) {
  return haversine_m(area.center.lat, area.center.lon, lat, lon);
}

// A Wikipedia source also gets its licence named, and an empty source adds no line at all.
void append_source_line(AppState& state, const std::string& source) {
  if (source.starts_with(kWikipediaPrefix)) {
    ui::append_transcript(state, "Source: " + source + ". Wikipedia text, CC BY-SA 4.0.");
  } else if (!source.empty()) {
    ui::append_transcript(state, "Source: " + source);
  }
}

// Groups weather codes so that a shift within a group does not count as a change: 61 and 81 both
// give 6. Codes 2 and 3 keep their own number, which no other group uses, and a code outside the
// listed ranges, such as 60, falls to 9.
int weather_kind(std::uint8_t code) {
  if (code <= 1) return 0;
  if (code == 2 || code == 3) return code;
  if (code == 45 || code == 48) return 4;
  if (code >= 51 && code <= 57) return 5;
  if ((code >= 61 && code <= 67) || (code >= 80 && code <= 82)) return 6;
  if ((code >= 71 && code <= 77) || code == 85 || code == 86) return 7;
  if (code >= 95 && code <= 99) return 8;
  return 9;
}

// Where no map of the source is in use, the failure says so and how to ask
// again, not that an earlier map remains.
std::string no_map_failure(const AppState& state, std::string_view failure) {
  // Cuts the closing words about a kept map, then makes sure a full stop stands before the added
  // sentences. "Download failed" becomes "Download failed. There is no OpenStreetMap map here yet.
  // Press R to try again."
  std::string text(failure);
  if (text.ends_with(kPreviousMapKept)) text.resize(text.size() - kPreviousMapKept.size());
  if (!text.empty() && text.back() != '.') text += '.';
  text += state.settings.google_mode ? " There is no Google Maps map here yet."
                                     : " There is no OpenStreetMap map here yet.";
  text += " Press R to try again.";
  return text;
}

// `held`: the fix came earlier and waited for a load to end; it was
// already said to be found.
void pc_location(AppState& state, reply::PcLocation r, bool held = false);

// The checks after downloads come every few hundred metres: said once a run.
void say_over_budget(AppState& state, bool over_budget) {
  if (!over_budget || state.requests.over_budget_said) return;
  ui::announce(state, ui::over_budget_sentence(data_budget()));
  state.requests.over_budget_said = true;
}

// Ends the load of a whole neighborhood and, on success, moves the walker into it. The jump name,
// the load mark and the held fix are taken out before the failure test, so that a failed load
// leaves none of them behind; a leftover name would be spoken at the next arrival.
void neighborhood_loaded(AppState& state, reply::NeighborhoodLoaded r, Instant now) {
  const std::optional<std::string> jump_name = std::exchange(state.search.jump_name, std::nullopt);
  state.requests.source_load_in_flight = false;
  std::optional<reply::PcLocation> held = std::exchange(state.requests.held_pc_location, std::nullopt);
  if (!r.area) {
    if (ui::holds_no_map(state.area, state.settings.google_mode)) {
      ui::announce_failure(state, no_map_failure(state, r.area.error()));
      // R asks again at once; the map check waits as after a failed download.
      state.requests.map_download_failed = true;
      state.requests.last_map_request = now;
    } else {
      ui::announce_failure(state, r.area.error());
    }
    // The load mark is already false here, so pc_location cannot hold the same fix a second time.
    // The success path replays it last for the same reason, after the arrival has been spoken.
    if (held) pc_location(state, std::move(*held), true);
    return;
  }
  ui::show_screen(state, ui::Screen::Explore);
  state.audio->stop_cues();
  // Read before the area is moved out of the reply below. A load without a point of its own lands
  // at the centre of the area.
  const Point point = r.point.value_or(r.area->center);
  state.walk.lat = point.lat;
  state.walk.lon = point.lon;
  state.area = normalize_area_places(std::move(r.area).value());
  state.walk.heading = 0.0;
  show_heading(state);
  // From here on, what belonged to the place just left is dropped. An undo position kept from
  // there could carry the walker out of the new map.
  state.walk.undo_history.clear();
  drop_walking_route(state);
  state.drive = {};
  // With no stored report, weather_changed answers true for the next one, whatever the weather was
  // at the old place.
  state.weather.report.reset();
  state.weather.last_check.at.reset();
  state.previous_areas.clear();
  state.requests.map_download_failed = false;
  state.requests.last_map_request.reset();
  restart_walk_speech(state, now);
  ui::save_session(state);
  if (!r.not_kept.empty()) ui::announce(state, r.not_kept);
  if (state.window) state.window->set_focus(state.controls.walk_button);
  say_arrival(state, jump_name.value_or(std::string()));
  if (!r.address_refused.empty()) ui::announce(state, r.address_refused);
  // Set from this answer, so that the map checks of the coming walk do not repeat a refusal just
  // spoken.
  state.requests.address_refusal_said = !r.address_refused.empty();
  say_over_budget(state, r.over_budget);
  if (held) pc_location(state, std::move(*held), true);
}

// Takes in an area fetched around the walker without moving the walker. The area becomes the
// current one or joins the previous ones.
void coverage_loaded(AppState& state, reply::CoverageLoaded r, Instant now) {
  state.requests.map_request_pending = false;
  // Exchanged rather than read, so that the user's own request counts for one reply only.
  const bool asked = std::exchange(state.requests.map_check_asked, false);
  // A reply from an older generation ends here: neither its map nor its failure is used, and
  // nothing is said.
  if (r.area_generation != state.requests.area_generation) return;
  if (!r.area) {
    // R's own check says how it ended, though an earlier check said so.
    if (asked && ui::holds_no_map(state.area, state.settings.google_mode)) {
      ui::announce_failure(state, no_map_failure(state, r.area.error()));
    } else if (!state.requests.map_download_failed || asked) {
      ui::announce(
          state,
          "Map download unavailable. Cached maps and route following still work; automatic retry in a "
          "minute.");
    }
    // Set after the test above, which needs to know how the attempt before this one ended. The
    // first failure in a row is spoken, and automatic repeats stay silent.
    state.requests.map_download_failed = true;
    state.requests.last_map_request = now;
    return;
  }
  // Only a download tells that downloads work: an area kept in the data
  // folder answers offline too, and leaves a failure said and its slower
  // retries as they were, so that the failure is not said again at a kept
  // area's edge.
  if (!r.kept) {
    if (state.requests.map_download_failed) ui::announce(state, "Map download works again.");
    state.requests.map_download_failed = false;
  }
  // Automatic downloads come every few hundred metres: said once a run.
  if (!r.not_kept.empty() && !state.requests.map_not_kept_said) {
    ui::announce(state, r.not_kept);
    state.requests.map_not_kept_said = true;
  }
  // The checks of a walk come every few hundred metres: a refusal is said
  // once until an answer comes without one.
  if (!r.address_refused.empty() && !state.requests.address_refusal_said)
    ui::announce(state, r.address_refused);
  state.requests.address_refusal_said = !r.address_refused.empty();
  say_over_budget(state, r.over_budget);
  Area area = std::move(r.area).value();
  // The walker may have left the area while it was on its way. It is then kept with the previous
  // areas instead of being thrown away.
  if (!area_covers(area, state.walk.lat, state.walk.lon)) {
    keep_previous_area(state, std::move(area));
    return;
  }
  // One reason is enough to switch: no map in use, a current area that does not reach the walker,
  // a newer version, or a nearer centre. With equal versions and both areas covering the walker, a
  // new centre 300 m away wins over a current one at 450 m; at equal distances the current area
  // stays.
  const bool becomes_current = ui::holds_no_map(state.area, state.settings.google_mode) ||
                               !area_covers(state.area, state.walk.lat, state.walk.lon) ||
                               state.area.version < area.version ||
                               centre_distance(area, state.walk.lat, state.walk.lon) <
                                   centre_distance(state.area, state.walk.lat, state.walk.lon);
  if (!becomes_current) {
    keep_previous_area(state, std::move(area));
    return;
  }
  replace_area(state, std::move(area));
  if (!state.drive.car) update_after_move(state, now);
}

void walking_route(AppState& state, reply::WalkingRoute r) {
  // One walking route request is in flight at a time: this reply ends it.
  state.routes.pending = false;
  if (r.route_generation != state.requests.route_generation) return;
  // Tested before the result, so a walker who has moved on hears that, and not an error about a
  // route that no longer matters.
  if (beyond(state, r.origin, kRouteOriginLimitM)) {
    ui::announce(state,
                 "You moved while the route was calculated. Request the route again from your new position.");
    return;
  }
  if (!r.route) {
    ui::announce_failure(state, r.route.error());
    return;
  }
  accept_walking_route(state, std::move(r.route).value());
  if (!r.not_kept.empty()) ui::announce(state, r.not_kept);
}

void pc_location(AppState& state, reply::PcLocation r, bool held) {
  // The choice may have been turned off while the request ran; the fix, or its failure, is then
  // dropped without a word.
  if (!state.start_at_pc_location) return;
  if (!r.location) {
    ui::announce_failure(state, r.location.error());
    return;
  }
  // The order of these cases decides the outcome. A walker who has moved must ask again, a load of
  // the map source holds the fix until it ends, another request leaves the jump to the user, and
  // only with nothing in flight does the load start at once.
  if (beyond(state, r.requested_at, kPcLocationLimitM)) {
    ui::announce(state,
                 "PC location is ready, but you moved in the virtual map. Press Ctrl+L to request it again.");
  } else if (state.requests.in_flight && state.requests.source_load_in_flight) {
    // The load that start-up or a source change began ends first.
    if (!held)
      ui::announce(state, "PC location found. Its neighborhood loads when the current download ends.");
    state.requests.held_pc_location = std::move(r);
  } else if (state.requests.in_flight) {
    ui::announce(state,
                 "PC location is ready. Finish the current download, then press Ctrl+L to jump there.");
  } else {
    ui::announce(state, held ? "Loading the PC location's neighborhood."
                             : "PC location found. Loading its neighborhood.");
    ui::submit_request(state, request::LoadNeighborhood{NeighborhoodTarget{"PC location", *r.location}});
  }
}

void address(AppState& state, reply::Address r) {
  if (beyond(state, r.point, kAddressLimitM)) return;
  // A failed lookup still gets an answer: the summary is then built with an empty address context.
  const AddressContext context = r.address ? *r.address : AddressContext{};
  ui::announce(state, location_summary(state.area, r.point.lat, r.point.lon, r.heading, context,
                                       &ui::map_index(state)));
}

void place_description(AppState& state, reply::PlaceDescription r) {
  // A description the user asked for names its place and reports a failure. An automatic one is
  // spoken only while a drive runs, and its failure passes in silence.
  if (!r.automatic) {
    if (!r.description) {
      ui::announce_failure(state, r.description.error());
      return;
    }
    ui::announce(state, r.place_name + ": " + r.description->text);
  } else {
    if (!r.description || !state.drive.car) return;
    ui::announce(state, r.description->text);
  }
  // Both branches return when there is no description, so it holds a value here.
  append_source_line(state, r.description->source);
}

void driving_route(AppState& state, reply::DrivingRoute r, Instant now) {
  if (r.drive_generation != state.requests.drive_generation) return;
  // Empties the stored request whatever becomes of the reply, while the track is kept for the test
  // below.
  const std::vector<Point> track = std::exchange(state.drive_request, {}).track;
  // A drive runs on while its successor is calculated: the reply holds when
  // it was asked for where the car has been since.
  const bool on_track = state.drive.car && std::any_of(track.begin(), track.end(), [&](const Point& p) {
                          return haversine_m(p.lat, p.lon, r.origin.lat, r.origin.lon) <= kRouteOriginLimitM;
                        });
  // A car at 60 km/h covers about 167 m in ten seconds, far past the 25 m limit, yet a track point
  // near the origin keeps the reply valid. Without a car only the present position counts.
  if (!on_track && beyond(state, r.origin, kRouteOriginLimitM)) {
    ui::announce(state, "Your position changed while the drive route was calculated. Request it again.");
    return;
  }
  if (!r.route) {
    ui::announce_failure(state, r.route.error());
    return;
  }
  begin_drive(state, std::move(r.route).value(), now);
  if (!r.not_kept.empty()) ui::announce(state, r.not_kept);
}

void weather(AppState& state, reply::Weather r) {
  state.weather.pending = false;
  if (beyond(state, r.point, kWeatherLimitM)) return;
  if (!r.report) {
    if (r.explicit_) ui::announce_failure(state, r.report.error());
    return;
  }
  const WeatherReport& report = *r.report;
  // Compared before the stored report is replaced below; afterwards the two would always be equal.
  const bool changed = weather_changed(state.weather.report, report);
  std::string_view label;
  if (r.explicit_) {
    label = ui::kWeatherLabel;
  } else if (state.drive.car && changed) {
    label = "Weather along the route";
  }
  // The label stays empty for an automatic report on foot and for one in the car that brings no
  // change.
  if (!label.empty()) ui::announce_weather(state, label, report);
  // Stored even when nothing was said, so the next comparison is with the latest report and not
  // with the last one spoken.
  state.weather.report = report;
  state.weather.answers_check = true;
}

void street(AppState& state, reply::Street r) {
  state.requests.google_refresh_pending = false;
  if (r.area_generation != state.requests.area_generation) return;
  if (!state.settings.google_mode || state.drive.car || beyond(state, r.point, kStreetLimitM)) return;
  if (!r.address) return;
  const std::string& name = r.address->street;
  // The name is stored before it is spoken, so later answers on the same street stay silent until
  // the name differs.
  if (name.empty() || name == state.area.google_street) return;
  state.area.google_street = name;
  ui::announce(state, "On " + name + ".");
}

}  // namespace

bool weather_changed(const std::optional<WeatherReport>& stored, const WeatherReport& report) {
  if (!stored) return true;
  // One difference is enough, and each limit counts as reached: from 10 degrees, 13.9 is no change
  // but 14 is.
  return weather_kind(stored->weather_code) != weather_kind(report.weather_code) ||
         std::fabs(report.temperature_c - stored->temperature_c) >= 4.0 ||
         std::fabs(report.wind_speed_kmh - stored->wind_speed_kmh) >= 15.0 ||
         std::fabs(report.precipitation_mm - stored->precipitation_mm) >= 2.0;
}

// One handler per reply, and no catch-all: a reply type without one does
// not build.
struct ReplyHandlers {
  AppState& state;
  Instant now;

  void operator()(reply::SearchResults r) {
    if (r.results) {
      ui::search_results_arrived(state, std::move(r.results).value());
      if (!r.not_kept.empty()) ui::announce(state, r.not_kept);
    } else {
      ui::announce_failure(state, r.results.error());
    }
  }
  void operator()(reply::NeighborhoodLoaded r) { neighborhood_loaded(state, std::move(r), now); }
  void operator()(reply::CoverageLoaded r) { coverage_loaded(state, std::move(r), now); }
  void operator()(reply::WalkingRoute r) { walking_route(state, std::move(r)); }
  void operator()(reply::PcLocation r) { pc_location(state, std::move(r)); }
  void operator()(reply::Address r) { address(state, std::move(r)); }
  void operator()(reply::PlaceDescription r) { place_description(state, std::move(r)); }
  void operator()(reply::DrivingRoute r) { driving_route(state, std::move(r), now); }
  void operator()(reply::Weather r) { weather(state, std::move(r)); }
  void operator()(reply::TrafficFlow r) {
    state.drive.flow_pending = false;
    if (!for_running_drive(state, r.drive_generation) || beyond(state, r.point, kTrafficFlowLimitM)) return;
    apply_drive_traffic_flow(state, std::move(r), now);
  }
  void operator()(reply::TrafficIncidents r) {
    state.drive.incidents_pending = false;
    // Incidents have no distance limit, unlike the flow and the address; belonging to the running
    // drive is enough.
    if (!for_running_drive(state, r.drive_generation)) return;
    apply_drive_traffic_incidents(state, std::move(r), now);
  }
  void operator()(reply::DriveAddress r) {
    state.drive.address_pending = false;
    if (!for_running_drive(state, r.drive_generation) || beyond(state, r.point, kDriveAddressLimitM)) return;
    apply_drive_address(state, std::move(r), now);
  }
  void operator()(reply::Street r) { street(state, std::move(r)); }
};

void apply_reply(AppState& state, WorkerReply reply, Instant now) {
  // Comes first because the next line moves the reply into its handler.
  ui::note_reply(state, reply);
  std::visit(ReplyHandlers{state, now}, std::move(reply));
}

}  // namespace vl::explore

namespace vl::ui {

void on_timer_tick(AppState& state, std::chrono::steady_clock::time_point now) {
  ui::deliver_file_writes(state);
  const bool foreground = explore::main_window_in_foreground(state);
  if (state.drive.car) {
    // The car is held while it is paused, while another screen is open or while the window is in
    // the background. The cabin sound still gets its speed if that setting is on.
    if (state.drive.car->paused || state.lists.screen != Screen::Explore || !foreground) {
      if (state.settings.ev_audio) {
        audio::CabinAudioParams params;
        params.speed_kmh = static_cast<float>(state.drive.car->speed_kmh);
        state.audio->update_cabin_audio(params);
      }
      // Keeps the drive's clock level with the present, so that a hold does not count as driving
      // time: 30 seconds at 60 km/h would be 500 m.
      state.drive.car->tick_clock = now;
    } else {
      explore::run_drive_step(state, now);
    }
  }
  // Placed after the drive step, so a drive that ends in it falls silent in the same tick. One
  // ended by a reply below is caught on the next tick.
  if (!state.drive.car && state.audio->cabin_playing()) state.audio->stop_cabin();
  // Follows the drive step, so that sounds are placed around the position the car has just
  // reached.
  state.audio->update_listener(state.walk.lat, state.walk.lon, state.walk.heading, foreground);
  if (state.requests.reply_rx) {
    // Empties the channel without waiting for more, so several replies can be applied in one tick,
    // in the order they are received.
    while (std::optional<WorkerReply> reply = state.requests.reply_rx->try_receive()) {
      explore::apply_reply(state, std::move(*reply), now);
    }
  }
  // After the answer whose cache could not be written.
  for (const std::string& sentence : take_not_kept_notices()) announce(state, sentence);
  // Runs after the replies, so it sees the area and the pending flag as they left them.
  explore::check_map_coverage(state, false, now);
  // Last, so that a save in this tick includes what the steps above changed.
  save_session_when_due(state, now);
}

}  // namespace vl::ui
