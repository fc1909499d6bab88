#include "explore/drive.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/map_index.hpp"
#include "app/speech.hpp"
#include "common/ascii.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "explore/drive_announcements.hpp"
#include "explore/drive_requests.hpp"
#include "explore/drive_roads.hpp"
#include "explore/drive_speech.hpp"
#include "explore/moving.hpp"
#include "explore/weather_requests.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/limit_box.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"

namespace vl::explore {

namespace {

using namespace std::chrono_literals;

// A flow request this old is forgotten when its segment no longer matches.
constexpr auto kStaleFlowRequest = 30s;
constexpr auto kSpeedLimitSpacing = 12s;
// Where a car can no longer be moved by the goal, and a car no faster than
// that which nothing brakes: the hysteresis band.
constexpr double kStuckGoalKmh = kSpeedHysteresisKmh;
// The track of a car while a drive tour is asked for.
constexpr double kTrackSpacingM = 5.0;
constexpr std::size_t kLongestTrack = 4000;

double seconds_between(Instant from, Instant to) {
  if (to <= from) return 0.0;
  return std::chrono::duration<double>(to - from).count();
}

bool at_least_back(Instant then, Instant now, std::chrono::seconds span) { return now - then >= span; }

std::string signal_key(const Point& p) { return format_fixed(p.lat, 6) + "," + format_fixed(p.lon, 6); }

// What a corner allows where the car is: its corner speed 12 m before the
// maneuver, and before that the speed from which braking at `brake` reaches it.
double corner_approach_limit(double corner_kmh, double d, double brake) {
  const double cu = corner_kmh / 3.6;
  return 3.6 * std::sqrt(cu * cu + 2.0 * brake * std::max(d - kCornerLeadM, 0.0));
}

// What an approaching signal stop allows at `along_m`, km/h: the speed from
// which braking at `brake` halts the car short of the stop. No limit while
// none approaches.
double signal_limit_at(const DriveState& drive, double along_m, double brake = 1.4) {
  if (!drive.signal_stop || drive.signal_stop->waiting) return std::numeric_limits<double>::infinity();
  const double room_m = std::max(drive.signal_stop->stop_at_m - along_m - kSignalApproachM, 0.0);
  return 3.6 * std::sqrt(2.0 * brake * room_m);
}

// Where braking at the style's rate takes full hold when it begins from
// speed `u` (m/s) and acceleration `a`: the jerk limit brings the
// acceleration down to it gradually.
struct BrakingHold {
  double ahead_m = 0.0;
  double speed_kmh = 0.0;  // 0 when the car comes to rest before
};

BrakingHold braking_hold(const DrivingStyle& style, double u, double a) {
  const double j = style.jerk;
  const double t = std::max(a + style.brake, 0.0) / j;
  const double u_t = u + a * t - 0.5 * j * t * t;
  if (u_t > 0.0) return {u * t + 0.5 * a * t * t - j * t * t * t / 6.0, 3.6 * u_t};
  // At rest while the braking still builds up.
  const double t0 = (a + std::sqrt(a * a + 2.0 * j * u)) / j;
  return {std::max(u * t0 + 0.5 * a * t0 * t0 - j * t0 * t0 * t0 / 6.0, 0.0), 0.0};
}

// How far the car runs until it stands when it begins braking now.
double stopping_distance_m(const DriveState& drive) {
  const BrakingHold hold = braking_hold(drive.style, drive.speed_kmh / 3.6, drive.acceleration);
  const double u = hold.speed_kmh / 3.6;
  return hold.ahead_m + u * u / (2.0 * drive.style.brake);
}

// Whether the car brakes at its full rate for the corners, the arrival or a
// signal stop in a step of `dt`: it is above what they allow, or it would be
// by the time the braking took hold if it began only after this step. Their
// curves fall as fast as the style brakes, so a car that meets one late never
// catches up; one that brakes a step early eases off again. A style that
// brakes more softly than a signal's curve keeps to its own rate, so that it
// still stops in time.
bool brakes_for_stops(const DriveState& drive, double stop_limit, double dt) {
  if (stop_limit < drive.speed_kmh - kSpeedHysteresisKmh) return true;
  const double u = drive.speed_kmh / 3.6;
  const double a = drive.acceleration;
  const double u_next = u + a * dt;
  if (!(u_next > 0.0)) return false;
  const BrakingHold hold = braking_hold(drive.style, u_next, a);
  if (!(hold.speed_kmh > 0.0)) return false;
  const double along_m = drive.travelled_m + u * dt + 0.5 * a * dt * dt + hold.ahead_m;
  const double limit = std::min(corner_limit(drive, along_m).kmh,
                                signal_limit_at(drive, along_m, std::min(1.4, drive.style.brake)));
  return hold.speed_kmh > limit;
}

// One step of the point-mass car toward the goal. A car braking for the
// stops brakes at its full rate, so that it follows their approach curves
// down; a goal lowered only by the road or by traffic is approached by
// coasting when it is near. The car never passes its goal, except downward
// when the stops set it or it brakes for them: their curves only cap the
// speed, and holding the car at the curve where the step began would take
// its braking away each step, so that it fell behind the curve.
void move_car(DriveState& drive, double goal, bool goal_from_stops, bool brake_for_stops, double dt) {
  const DrivingStyle& style = drive.style;
  const double v = drive.speed_kmh;
  const double a = drive.acceleration;
  double wanted = 0.0;
  if (brake_for_stops) {
    wanted = -style.brake;
  } else if (goal > v + kSpeedHysteresisKmh) {
    wanted = std::min({kLargestAcceleration, motor_acceleration(v),
                       std::max(style.accel - 0.007 * v, kSmallestDriverAcceleration)});
  } else if (goal < v - kSpeedHysteresisKmh) {
    wanted = v - goal < kCoastingBandKmh ? -style.coast_decel : -style.brake;
  }
  const double a_next = a + std::clamp(wanted - a, -style.jerk * dt, style.jerk * dt);
  double v_next = std::max(v + 3.6 * a_next * dt, 0.0);
  const bool capped_only = goal_from_stops || brake_for_stops;
  if (goal > v) {
    v_next = std::min(v_next, goal);
  } else if (goal == v) {
    v_next = capped_only ? std::min(v_next, goal) : goal;
  } else if (!capped_only) {
    v_next = std::max(v_next, goal);
  }
  drive.speed_kmh = v_next;
  drive.acceleration = (v_next - v) / (3.6 * std::max(dt, 0.001));
}

// Once a second: the road texture, the traffic segment still under the car,
// the road speed and the next mapped signal.
void sample_road(AppState& state, DriveState& drive, Instant now,
                 std::optional<std::string>& speed_limit_text,
                 std::optional<std::string_view>& traffic_text) {
  drive.last_road_sample_at = now;
  const RoutePose pose = point_at_distance(drive.route, drive.travelled_m);
  const AreaIndex& index = drive_area_index(state);
  drive.road_texture = road_class_factor(state.area, pose.lat, pose.lon, &index);

  if (state.drive.traffic_flow &&
      !flow_segment_matches(state.drive.traffic_flow->points, pose.lat, pose.lon, pose.bearing)) {
    if (drive.traffic_speed_cap) traffic_text = kTrafficClearedText;
    drive.traffic_speed_cap.reset();
    state.drive.traffic_flow.reset();
    // So that the periodic request asks for the new road at once.
    if (state.drive.last_flow_request.at && now - *state.drive.last_flow_request.at >= kStaleFlowRequest) {
      state.drive.last_flow_request = {};
    }
  }

  if (state.settings.google_mode) {
    const double candidate = cruise_speed(drive.route, drive.travelled_m, state.settings.fallback);
    if (std::fabs(candidate - drive.target_speed_kmh) >= kTargetChangeKmh) {
      drive.target_speed_kmh = candidate;
      drive.target_is_mapped = false;
    }
  } else {
    const DriveSpeed speed =
        estimate_drive_speed(state.area, pose.lat, pose.lon, pose.bearing, state.settings.fallback, &index);
    if (std::fabs(speed.kmh - drive.target_speed_kmh) >= kTargetChangeKmh) {
      drive.target_speed_kmh = speed.kmh;
      drive.target_is_mapped = speed.mapped;
      drive.unspoken_limit_kmh.reset();
      if (speed.mapped) drive.unspoken_limit_kmh = speed.kmh;
    }
    // A limit met within the spacing waits for it, and is spoken then if it
    // still holds.
    if (drive.unspoken_limit_kmh && at_least_back(drive.last_speed_limit_at, now, kSpeedLimitSpacing)) {
      if (drive.target_is_mapped && drive.target_speed_kmh == *drive.unspoken_limit_kmh) {
        drive.last_speed_limit_at = now;
        speed_limit_text = "Mapped speed limit: " + speed_words(drive.target_speed_kmh) + ".";
      }
      drive.unspoken_limit_kmh.reset();
    }
  }

  if (state.settings.signal_wait_seconds == 0 || drive.signal_stop) return;
  const double u = drive.speed_kmh / 3.6;
  const double look_ahead = std::min(400.0, std::max(80.0, u * u / 2.8 + u + 80.0));
  const std::optional<SignalAhead> best = next_signal_ahead(
      state.area.signalized_crossings, drive.route, drive.travelled_m, look_ahead, drive.used_signals);
  if (!best) return;
  drive.used_signals.insert(best->key);
  const double stop_at_m = std::max(best->along_m - kSignalStopBeforeM, drive.travelled_m);
  // A signal met too late to stop before it at the style's rate is driven
  // through, as a driver would at one turning red only then.
  if (stopping_distance_m(drive) > stop_at_m - kSignalArrivalM - drive.travelled_m) return;
  drive.signal_stop = SignalStop{stop_at_m, static_cast<double>(state.settings.signal_wait_seconds), false};
}

// The earliest kept map, oldest first, that covers the position takes over
// when the car leaves the current one.
void follow_into_earlier_map(AppState& state) {
  if (!is_valid(Point{state.walk.lat, state.walk.lon}) ||
      area_covers(state.area, state.walk.lat, state.walk.lon))
    return;
  auto found = std::find_if(state.previous_areas.begin(), state.previous_areas.end(),
                            [&](const Area& a) { return area_covers(a, state.walk.lat, state.walk.lon); });
  if (found == state.previous_areas.end()) return;
  Area earlier = std::move(*found);
  state.previous_areas.erase(found);
  replace_area(state, std::move(earlier));
}

// While a drive tour is asked for, where the car goes, a point every few
// metres: its reply is checked against them.
void note_drive_request_track(ui::DriveRequest& request, Point here) {
  if (!request.pending) return;
  std::vector<Point>& track = request.track;
  if (!track.empty() && (haversine_m(track.back(), here) < kTrackSpacingM || track.size() >= kLongestTrack))
    return;
  track.push_back(here);
}

// The Heading edit follows the car, rewritten only when its shown degree changes.
void show_drive_heading(AppState& state) {
  if (!state.window) return;
  const std::string text = format_fixed(state.walk.heading, 0);
  if (state.window->text(state.controls.heading_edit) != text)
    ui::set_control_text(state, state.controls.heading_edit, text);
}

}  // namespace

double corner_variation(std::size_t maneuver_index) {
  const std::uint64_t p = static_cast<std::uint64_t>(maneuver_index) * 0x9e3779b97f4a7c15ull;
  const std::uint64_t h = ((p >> 32) ^ p) & 0xffffull;
  return 0.94 + 0.12 * static_cast<double>(h) / 65535.0;
}

std::optional<double> corner_speed(const Route& route, std::size_t i, double corner_factor) {
  const Maneuver& m = route.maneuvers[i];
  const double turn = std::fabs(signed_angle(m.bearing - route.maneuvers[i - 1].bearing));
  const std::string text = ascii_lower(m.text);
  if (text.find("arrive") != std::string::npos) return 0.0;
  double c = 0.0;
  if (text.find("roundabout") != std::string::npos || turn > 100.0) {
    c = 20.0;
  } else if (turn > 55.0) {
    c = 27.0;
  } else if (turn > 30.0 || text.find("turn left") != std::string::npos ||
             text.find("turn right") != std::string::npos) {
    c = 38.0;
  } else {
    return std::nullopt;
  }
  return c * corner_variation(i) * corner_factor;
}

CornerLimit corner_limit(const DriveState& drive, double along_m) {
  const std::vector<Maneuver>& maneuvers = drive.route.maneuvers;
  CornerLimit result;
  if (maneuvers.size() < 2) return result;
  // The maneuvers are ordered by `at`: the walk starts at the first one not
  // more than 15 m behind.
  auto first = std::lower_bound(maneuvers.begin() + 1, maneuvers.end(), along_m - kCornerLookBehindM,
                                [](const Maneuver& m, double from) { return m.at < from; });
  for (auto it = first; it != maneuvers.end(); ++it) {
    const double d = it->at - along_m;
    if (d < -kCornerLookBehindM) continue;
    if (d > kCornerLookAheadM) break;
    const std::size_t i = static_cast<std::size_t>(it - maneuvers.begin());
    const std::optional<double> corner = corner_speed(drive.route, i, drive.style.corner_factor);
    if (!corner) continue;
    const double limit = corner_approach_limit(*corner, d, drive.style.brake);
    result.kmh = std::min(result.kmh, limit);
    if (limit <= kStuckGoalKmh && *corner == 0.0) result.arrival_holds = true;
  }
  return result;
}

std::optional<SignalAhead> next_signal_ahead(std::span<const Point> crossings, const Route& route,
                                             double travelled_m, double look_ahead_m,
                                             const std::unordered_set<std::string>& used) {
  // The search covers whole route segments, up to the end of the one the
  // window ends in. A crossing within 12 m of them ahead lies no farther
  // from the car than that end and those 12 m: the others are passed over
  // unmeasured.
  const std::vector<double>& at = route.distances;
  const auto after = std::upper_bound(at.begin(), at.end(), travelled_m + look_ahead_m);
  const double end_m =
      std::max(after == at.end() ? route_length_m(route) : *after, travelled_m + look_ahead_m);
  const RoutePose car = point_at_distance(route, travelled_m);
  const LimitBox reach(Point{car.lat, car.lon}, (end_m - travelled_m + kSignalOffRouteM) * 1.01 + 1.0);
  std::optional<SignalAhead> best;
  for (const Point& crossing : crossings) {
    if (reach.side(crossing) != 0) continue;
    std::string key = signal_key(crossing);
    if (used.contains(key)) continue;
    const RouteProjection p = project_in_window(route, crossing.lat, crossing.lon, travelled_m, look_ahead_m);
    if (!(p.off_route_m <= kSignalOffRouteM) || !(p.along_m > travelled_m + kSignalMinAheadM)) continue;
    if (!best || p.along_m < best->along_m) best = SignalAhead{p.along_m, std::move(key)};
  }
  return best;
}

const AreaIndex& drive_area_index(AppState& state) {
  DriveState& drive = *state.drive.car;
  if (!drive.area_index || !drive.area_index->indexes(state.area))
    drive.area_index = ui::shared_map_index(state);
  return *drive.area_index;
}

double cruise_speed(const Route& route, double along_m, const FallbackSpeeds& fallback) {
  for (auto it = route.cruise_speeds.rbegin(); it != route.cruise_speeds.rend(); ++it) {
    if (it->first <= along_m) return it->second;
  }
  return fallback.suburban;
}

bool turn_waits_for_signal(const DriveState& drive, double at_m) {
  return (drive.signal_stop && drive.signal_stop->stop_at_m <= at_m) || drive.speed_kmh < kStandingKmh;
}

double motor_acceleration(double speed_kmh) {
  const double u = speed_kmh / 3.6;
  const double force = std::min(kMotorPowerW / std::max(u, 1.0), kLargestMotorForceN);
  return std::max(0.0, (force - kAirDragN * u * u - kRollingResistanceN) / kMassKg);
}

void run_drive_step(AppState& state, Instant now) {
  // Every drive begins with a built route; a record without one has nothing
  // to drive along.
  if (!state.drive.car || state.drive.car->route.points.size() < 2) return;
  DriveState& drive = *state.drive.car;

  const double dt = std::min(seconds_between(drive.tick_clock, now), kLongestStepS);
  drive.tick_clock = now;

  std::optional<std::string> speed_limit_text;
  std::optional<std::string_view> signal_text;
  std::optional<std::string_view> traffic_text;
  if (at_least_back(drive.last_road_sample_at, now, 1s))
    sample_road(state, drive, now, speed_limit_text, traffic_text);

  double goal = drive.target_speed_kmh * drive.style.pace;
  if (drive.traffic_speed_cap) goal = std::min(goal, *drive.traffic_speed_cap);

  const CornerLimit corners = corner_limit(drive, drive.travelled_m);
  const double stop_limit = std::min(corners.kmh, signal_limit_at(drive, drive.travelled_m));
  const bool goal_from_stops = stop_limit <= goal;
  goal = std::min(goal, stop_limit);
  const bool brake_for_stops = brakes_for_stops(drive, stop_limit, dt);

  if (drive.signal_stop && drive.signal_stop->waiting) {
    drive.signal_stop->wait_remaining_s -= dt;
    goal = 0.0;
    if (drive.signal_stop->wait_remaining_s <= 0.0) {
      drive.signal_stop.reset();
      drive.start_delay_remaining = drive.style.decision_delay;
      signal_text = kSignalClear;
    }
  }

  if (drive.speed_kmh < kStandingKmh && goal > 0.0 && drive.start_delay_remaining > 0.0) {
    goal = 0.0;
    drive.start_delay_remaining = std::max(drive.start_delay_remaining - dt, 0.0);
  }

  const double v = drive.speed_kmh;
  move_car(drive, goal, goal_from_stops, brake_for_stops, dt);
  const double v_next = drive.speed_kmh;

  publish_drive_cabin_sound(state);

  const double length_m = route_length_m(drive.route);
  drive.travelled_m = std::min(drive.travelled_m + dt * (v + v_next) / 7.2, length_m);

  // A car that stops where the goal can no longer move it would stand there
  // for good: inside the arrival zone the drive completes, and close before
  // a signal stop it moves up to the stop and waits. Within the hysteresis
  // band nothing brakes it either, so there it counts as standing: it would
  // only creep on for minutes.
  const bool standing = drive.speed_kmh <= kStuckGoalKmh;
  if (drive.signal_stop && !drive.signal_stop->waiting) {
    const bool reached = drive.travelled_m >= drive.signal_stop->stop_at_m - kSignalArrivalM;
    // Standing through the whole step, so that the stop takes no more speed
    // off in one step than the brakes would.
    const bool held =
        standing && v <= kStuckGoalKmh && signal_limit_at(drive, drive.travelled_m) <= kStuckGoalKmh;
    if (reached || held) {
      drive.travelled_m = drive.signal_stop->stop_at_m;
      drive.speed_kmh = 0.0;
      drive.acceleration = 0.0;
      drive.signal_stop->waiting = true;
      signal_text = kSignalWaiting;
    }
  }
  // A signal wait still runs its course; a stop that cannot be reached does not hold the car.
  if (standing && corners.arrival_holds && !(drive.signal_stop && drive.signal_stop->waiting)) {
    drive.travelled_m = length_m;
  }

  const RoutePose pose = point_at_distance(drive.route, drive.travelled_m);
  if (traffic_text) ui::announce(state, *traffic_text);
  if (speed_limit_text) ui::announce(state, *speed_limit_text);
  if (signal_text) ui::announce(state, *signal_text);
  state.walk.lat = pose.lat;
  state.walk.lon = pose.lon;
  state.walk.heading = pose.bearing;
  show_drive_heading(state);

  follow_into_earlier_map(state);
  note_drive_request_track(state.drive_request, Point{state.walk.lat, state.walk.lon});

  state.audio->update_listener(state.walk.lat, state.walk.lon, state.walk.heading, true);
  ui::request_weather(state, false, true);

  send_periodic_requests(state.drive, state.walk, state.requests, state.settings.live_traffic, now);

  run_drive_speech_stages(state, now);

  if (state.drive.car && state.drive.car->travelled_m >= route_length_m(state.drive.car->route))
    finish_drive(state);
}

void apply_settings_to_drive(AppState& state) {
  if (!state.drive.car) return;
  DriveState& drive = *state.drive.car;
  const double wait_s = state.settings.signal_wait_seconds;
  if (drive.signal_stop && wait_s == 0.0) {
    // A car waiting moves off as after any wait.
    if (drive.signal_stop->waiting) drive.start_delay_remaining = drive.style.decision_delay;
    drive.signal_stop.reset();
  } else if (drive.signal_stop) {
    drive.signal_stop->wait_remaining_s = std::min(drive.signal_stop->wait_remaining_s, wait_s);
  }
  if (!state.settings.live_traffic) {
    const bool capped = drive.traffic_speed_cap.has_value();
    drive.traffic_speed_cap.reset();
    state.drive.traffic_flow.reset();
    state.drive.traffic_incidents.clear();
    if (capped) ui::announce(state, kLiveTrafficOffText);
  }
  // The fallback speeds count from the next step.
  drive.last_road_sample_at = Instant{};
}

}  // namespace vl::explore
