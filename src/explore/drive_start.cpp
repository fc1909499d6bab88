/*
 * Turns a chosen destination into a running drive and closes that drive at the end of the road.
 * start_drive_tour checks the selection, the map and the request slot, then submits a route
 * request. begin_drive takes a planned route, finds where on it the car starts, builds a new
 * DriveState and announces it. finish_drive clears the drive, saves the session and says how far
 * the place still is. What they share is state.drive, whose car is empty while no drive runs.
 */
#include "explore/drive.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/requests.hpp"
#include "app/screens.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "explore/drive_requests.hpp"
#include "explore/drive_roads.hpp"
#include "explore/moving.hpp"
#include "explore/walking_route.hpp"
#include "explore/weather_requests.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"

// The start of a drive, from the Drive tour button to the first step, and its end.

namespace vl::explore {

namespace {

using namespace std::chrono_literals;

// A gap above this between the road's end and the place is spoken.
constexpr double kDestinationGapM = 50.0;

}  // namespace

// The route needs at least one point, since a fresh start reads the first one.
void begin_drive(AppState& state, Route route, Instant now) {
  // A drive asked for during a drive goes on from where the car is now on
  // the new route, at the car's speed.
  std::optional<DriveState> running = std::move(state.drive.car);
  // Moving out of an optional leaves it engaged, so only this reset makes car empty.
  state.drive.car.reset();
  double start_m = 0.0;
  if (running) {
    const RouteProjection p = project_onto_route(route, state.walk.lat, state.walk.lon, 0.0);
    // The negated comparison also refuses a distance that is NaN, which a plain > would let
    // through.
    if (!(p.off_route_m <= kDriveJoinLimitM)) {
      // The old drive is put back whole, so a refused route does not end it.
      state.drive.car = std::move(running);
      ui::announce(state, "The car has left the new route since it was asked for. Request it again.");
      return;
    }
    start_m = p.along_m;
  } else {
    const double limit_m = state.settings.google_mode ? kGoogleDriveStartLimitM : kDriveStartLimitM;
    const Point& first = route.points.front();
    if (!(haversine_m(first.lat, first.lon, state.walk.lat, state.walk.lon) <= limit_m)) {
      ui::announce(state, "No drivable road begins near this position.");
      return;
    }
  }
  // The length is taken while route is still whole; further down it is moved into the drive.
  const double length_m = route_length_m(route);
  const RoutePose start = point_at_distance(route, start_m);
  std::shared_ptr<const AreaIndex> index = ui::shared_map_index(state);
  DriveSpeed target;
  if (state.settings.google_mode) {
    target = {cruise_speed(route, start_m, state.settings.fallback), false};
  } else {
    target = estimate_drive_speed(state.area, start.lat, start.lon, start.bearing, state.settings.fallback,
                                  index.get());
  }
  // The list's size stands for no instruction left, and it remains when no manoeuvre lies more
  // than kFirstInstructionM beyond the start.
  std::size_t next_instruction = route.maneuvers.size();
  for (std::size_t i = 0; i < route.maneuvers.size(); ++i) {
    if (route.maneuvers[i].at > start_m + kFirstInstructionM) {
      next_instruction = i;
      break;
    }
  }
  std::optional<std::string> street_key;
  if (std::optional<StreetAnnouncement> street =
          corner_description(state.area, start.lat, start.lon, index.get())) {
    street_key = std::move(street->key);
  }
  std::string opening;
  if (running) {
    // The qualified name is needed because the local variable next_instruction hides the function.
    opening = vl::next_instruction(route, start_m);
  } else {
    opening = (route.maneuvers.empty() ? std::string() : route.maneuvers[0].text) + ". Accelerating toward " +
              speed_words(target.kmh) + ".";
  }
  const DrivingStyle style =
      running ? running->style : sample_driving_style(state.wall_clock->nanoseconds_since_epoch());
  // The walking route is dropped only after both refusals, so a refused drive leaves it in place.
  drop_walking_route(state);

  DriveState drive;
  drive.route = std::move(route);
  drive.last_street_key = std::move(street_key);
  drive.tick_clock = now;
  // A stamp in the past shortens the first wait: measured from here, 8 seconds have already gone
  // by, while the stamps set to now begin at zero.
  drive.last_poi_at = now - 8s;
  drive.last_description_at = now - 30s;
  drive.last_speed_limit_at = now - 12s;
  drive.last_road_sample_at = now;
  drive.last_incident_at = now - 15s;
  drive.last_street_at = now;
  drive.last_on_street_at = now;
  drive.last_route_speech_at = now - 5s;
  drive.target_speed_kmh = target.kmh;
  drive.target_is_mapped = target.mapped;
  drive.style = style;
  drive.start_delay_remaining = style.decision_delay;
  // This must come before the index is moved into the drive, which leaves the local pointer null.
  drive.road_texture = road_class_factor(state.area, start.lat, start.lon, index.get());
  drive.area_index = std::move(index);
  drive.next_instruction_index = next_instruction;
  drive.travelled_m = start_m;
  // Equal to travelled_m, so the distance since the last speech begins at zero even when the car
  // joins midway.
  drive.travelled_at_last_speech = start_m;
  if (running) {
    // The same car and driver go on; what they have passed stays passed.
    drive.speed_kmh = running->speed_kmh;
    drive.acceleration = running->acceleration;
    // A car already moving needs no delay before it pulls away; a standing one keeps its driver's
    // decision delay.
    if (running->speed_kmh >= kStandingKmh) drive.start_delay_remaining = 0.0;
    drive.announced_places = std::move(running->announced_places);
    drive.used_signals = std::move(running->used_signals);
    drive.announced_incidents = std::move(running->announced_incidents);
    drive.paused = running->paused;
  }
  // The name is copied because drive is moved from before the announcement uses it.
  const std::string name = drive.route.name;
  // The traffic, the queued address and the periodic requests start afresh
  // with the car.
  state.drive = ui::DriveFeature::starting(std::move(drive));

  ui::show_screen(state, ui::Screen::Explore);
  if (state.window) state.window->set_focus(state.controls.walk_button);
  // The distance is what remains: a route of 12,400 m joined at 2,400 m is announced as 10.0
  // kilometres.
  ui::announce(state, "Virtual drive to " + name + ", " + format_fixed((length_m - start_m) / 1000.0, 1) +
                          " kilometres. " + opening + " D pauses or resumes; U ends the drive.");

  // The requests follow the replacement of state.drive, which would otherwise overwrite whatever
  // they record there.
  send_drive_address_request(state.drive, state.walk, state.requests, now);

  // A drive that goes on has its weather already.
  if (!running) ui::request_weather(state, true, true);

  if (state.settings.live_traffic) send_flow_request(state.drive, state.walk, state.requests, now);
  if (state.settings.live_traffic) send_incidents_request(state.drive, state.walk, state.requests, now);
}

void finish_drive(AppState& state) {
  if (!state.drive.car) return;
  // This refers into state.drive, so the gap has to be worked out before the drive is cleared.
  const Route& route = state.drive.car->route;
  const double gap_m = haversine_m(route.points.back(), route.destination);
  state.drive = {};
  // Saved after the clearing, so the session is written with no drive running.
  ui::save_session(state);
  if (gap_m > kDestinationGapM) {
    ui::announce(state, "Virtual drive complete. The road ends " +
                            counted(format_fixed(gap_m, 0), "metre", "metres") + " from the selected place.");
  } else {
    ui::announce(state, "Virtual drive complete.");
  }
}

}  // namespace vl::explore

namespace vl::ui {

void start_drive_tour(AppState& state) {
  const std::optional<ListRow> row = selected_destination_row(state);
  if (!row) {
    announce(state, "Select a destination, then choose Drive tour.");
    return;
  }
  const RouteDestination destination{row->destination_name(), Point{row->lat, row->lon}};
  if (explore::is_demo(state.area)) {
    announce(state, "Virtual drives need a real mapped place. Search for a town first.");
    return;
  }
  if (state.requests.in_flight) {
    announce(state, kRequestRunningTryAgain);
    return;
  }
  // Raised before the request is built, so that the request carries a number different from the
  // previous one.
  ++state.requests.drive_generation;
  submit_request(state,
                 request::PlanDrivingRoute{destination, Point{state.walk.lat, state.walk.lon},
                                           state.requests.drive_generation, state.settings.route_preference});
  // in_flight was unset at the check above, so pending is set here only if submit_request set it.
  state.drive_request = {state.requests.in_flight, {}};
  if (state.drive_request.pending && state.drive.car)
    state.drive_request.track.push_back({state.walk.lat, state.walk.lon});
}

}  // namespace vl::ui
