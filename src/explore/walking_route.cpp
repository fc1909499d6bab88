#include "explore/walking_route.hpp"

#include <algorithm>
#include <cmath>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "explore/moving.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"
#include "navigation/osrm_reply.hpp"

namespace vl::explore {

namespace {

// Points closer than this are one point of the demo route.
constexpr double kSamePointM = 0.1;
constexpr double kArrivalAlongM = 3.0;
constexpr double kArrivalEndM = 10.0;
constexpr double kNoticeBehindM = -3.0;
constexpr double kNoticeAheadM = 35.0;
constexpr double kNowNoticeM = 5.0;
// Within this of the destination the walker has reached it.
constexpr double kArrivalGapM = 15.0;
// Guidance toward a point is said again once the walker comes this near it;
// after the arrival, the destination is said again only beyond it.
constexpr double kGuidanceNearM = 30.0;

constexpr std::string_view kOutsideDemo =
    "Choose a destination inside the fictional demo, or load a real place first.";
constexpr std::string_view kNoDemoStreet = "No demo street";
constexpr std::string_view kAlreadyThere = "You are already at the destination's street access point.";

std::string clock_words(const WalkFeature& walk, const Point& target) {
  return counted(format_fixed(haversine_m(walk.lat, walk.lon, target.lat, target.lon), 0), "metre",
                 "metres") +
         " away at " + format_uint(clock_hour(walk.lat, walk.lon, walk.heading, target)) + " o'clock";
}

// Before the walker first reaches the route: where it begins.
std::string route_start_text(const WalkFeature& walk, const RouteFeature& routes) {
  return "The route starts " + clock_words(walk, routes.active->route.points.front()) + ".";
}

// After the arrival, away from the route's end: the destination itself.
std::string destination_text(const WalkFeature& walk, const RouteFeature& routes) {
  const Route& route = routes.active->route;
  return route.name + ": " + clock_words(walk, route.destination) + ".";
}

// Guidance toward a point is a notice like the others: said when it begins,
// then again only when the walker has come near the point or its clock hour
// has changed; every other move speaks as without a route.
std::optional<std::string> guidance_notice(const WalkFeature& walk, ActiveRoute& active, const Point& target,
                                           std::string text) {
  const unsigned hour = clock_hour(walk.lat, walk.lon, walk.heading, target);
  const bool near = haversine_m(walk.lat, walk.lon, target.lat, target.lon) <= kGuidanceNearM;
  if (active.guidance_said && active.guidance_said->first == hour && (active.guidance_said->second || !near))
    return std::nullopt;
  active.guidance_said = std::pair{hour, near};
  return text;
}

bool away_from_route_end(const WalkFeature& walk, const RouteFeature& routes) {
  const Point& last = routes.active->route.points.back();
  return haversine_m(walk.lat, walk.lon, last.lat, last.lon) > kArrivalEndM;
}

// The walk view has the keys: the Virtual walk button has the focus.
bool asked_from_walk_view(const AppState& state) {
  if (!state.window) return false;
  const ui::FocusState focus = state.window->focus();
  return focus.kind == ui::FocusState::Kind::MainWindow ||
         (focus.kind == ui::FocusState::Kind::Child && focus.control == ui::Control::WalkButton);
}

std::string bearing_words(double bearing) {
  return ", bearing " + counted(format_fixed(bearing, 0), "degree", "degrees");
}

// Whether a maneuver before `last` still lies ahead without its notice at
// the maneuver: the arrival is not announced ahead of the turn before it.
bool now_notice_ahead(const ActiveRoute& active, std::size_t last, double along) {
  const std::vector<Maneuver>& maneuvers = active.route.maneuvers;
  for (std::size_t k = 1; k < last; ++k) {
    if (maneuvers[k].at - along >= kNoticeBehindM && !repeats_previous_maneuver(maneuvers, k) &&
        !active.announced_maneuvers.contains({k, false}))
      return true;
  }
  return false;
}

// The notice a move gives about the maneuvers ahead: the first due notice
// not yet spoken, with every maneuver at its spot whose notice is not spoken
// either. The first maneuver (the start) is never announced here, nor a step
// that only repeats the one before.
std::optional<std::string> maneuver_notice(ActiveRoute& active, double along) {
  const std::vector<Maneuver>& maneuvers = active.route.maneuvers;
  for (std::size_t i = 1; i < maneuvers.size(); ++i) {
    const double d = maneuvers[i].at - along;
    if (!(d >= kNoticeBehindM && d <= kNoticeAheadM) || repeats_previous_maneuver(maneuvers, i)) continue;
    const bool advance = d > kNowNoticeM;
    if (active.announced_maneuvers.contains({i, advance})) continue;
    if (advance && i + 1 == maneuvers.size() && now_notice_ahead(active, i, along)) continue;
    std::vector<std::size_t> heard;
    for (std::size_t j : maneuvers_at_spot(maneuvers, i, along)) {
      if (!active.announced_maneuvers.insert({j, advance}).second) continue;
      // Heard at the spot already: no notice ahead of it later.
      if (!advance && j != i) active.announced_maneuvers.insert({j, true});
      heard.push_back(j);
    }
    const std::string text = spot_instruction(maneuvers, heard);
    if (advance) return "In " + counted(format_fixed(d, 0), "metre", "metres") + ": " + text + ".";
    return "Now: " + text + ".";
  }
  return std::nullopt;
}

}  // namespace

Result<Route> demo_walking_route(const Area& area, const WalkFeature& walk,
                                 const RouteDestination& destination) {
  const Point target = destination.point;
  if (!area_covers(area, target.lat, target.lon)) {
    return make_error(std::string(kOutsideDemo));
  }
  const std::optional<NearestRoadPoint> start = nearest_road_point(area.roads, walk.lat, walk.lon);
  const std::optional<NearestRoadPoint> end = nearest_road_point(area.roads, target.lat, target.lon);
  if (!start || !end) return make_error(std::string(kNoDemoStreet));

  std::vector<Point> points{{start->lat, start->lon}};
  const bool other_street = start->road->name != end->road->name;
  // Less than a leg from the corner the route starts on the corner, so that
  // it heads along the destination's street at once.
  if (other_street && haversine_m(area.center, points.front()) < kNoLegM) points.front() = area.center;
  const bool corner = other_street && haversine_m(area.center, points.front()) > kSamePointM;
  if (corner) points.push_back(area.center);
  const Point end_point{end->lat, end->lon};
  if (haversine_m(end_point, points.back()) > kSamePointM) {
    points.push_back(end_point);
  } else if (!corner) {
    return make_error(std::string(kAlreadyThere));
  }

  const double first_leg = initial_bearing(points[0], points[1]);
  // Starting on the corner itself, the first leg already runs along the
  // destination's street, whichever street the start was projected onto.
  const std::string& first_street = corner ? start->road->name : end->road->name;
  std::vector<Maneuver> maneuvers{
      {0.0, "Head " + std::string(compass_name(first_leg)) + " on " + first_street + bearing_words(first_leg),
       first_leg}};
  if (corner && points.size() == 3) {
    const double second_leg = initial_bearing(points[1], points[2]);
    maneuvers.push_back(
        {haversine_m(points[0], points[1]),
         turn_phrase(first_leg, second_leg) + " onto " + end->road->name + bearing_words(second_leg),
         second_leg});
  }
  Result<Route> route = build_route(destination.name, target, std::move(points), std::move(maneuvers));
  if (!route) return route;
  route->maneuvers.push_back({route_length_m(*route), "Reach the end of the walking route", 0.0});
  return route;
}

void plan_walking_route(AppState& state, RouteDestination destination) {
  if (state.requests.in_flight) {
    ui::announce(state, ui::kRequestRunningTryAgain);
    return;
  }
  ++state.requests.route_generation;
  state.routes.asked_from_walk = asked_from_walk_view(state);
  if (!is_demo(state.area)) {
    ui::submit_request(
        state, request::PlanWalkingRoute{std::move(destination), Point{state.walk.lat, state.walk.lon},
                                         state.requests.route_generation});
    state.routes.pending = state.requests.in_flight;
    return;
  }
  Result<Route> route = demo_walking_route(state.area, state.walk, destination);
  if (!route) {
    ui::announce(state, route.error());
    return;
  }
  accept_walking_route(state, std::move(route).value());
}

void accept_walking_route(AppState& state, Route route) {
  state.drive = {};
  state.audio->stop_cues();
  const std::string first = route.maneuvers.empty() ? std::string() : route.maneuvers.front().text;
  const std::string summary =
      "Walking route to " + route.name + ": " +
      counted(format_fixed(route_length_m(route), 0), "metre", "metres") + ". Route starts " +
      counted(format_fixed(route.points.empty() ? 0.0
                                                : haversine_m(state.walk.lat, state.walk.lon,
                                                              route.points[0].lat, route.points[0].lon),
                           0),
              "metre", "metres") +
      " away. " + first +
      ". F advances along it; W walks in your chosen heading; T reads the next instruction." +
      (state.routes.asked_from_walk ? "" : " Escape returns to walking.");
  ActiveRoute active = new_active_route(std::move(route));
  const RouteProjection start = project_onto_route(active.route, state.walk.lat, state.walk.lon, 0.0);
  active.progress_m = start.along_m;
  active.joined = start.off_route_m <= kOffRouteM;
  state.routes.active = std::move(active);
  // Asked for from the walk view, the keys stay with the walk; the Route
  // button shows the directions.
  if (state.routes.asked_from_walk) {
    ui::show_screen(state, ui::Screen::Explore);
    state.window->set_focus(state.controls.walk_button);
  } else {
    show_route_directions(state);
  }
  ui::announce(state, summary);
  ui::save_session(state);
}

void drop_walking_route(AppState& state) { state.routes.active.reset(); }

void show_route_directions(AppState& state) {
  state.lists.directions_page = 0;
  ui::show_screen(state, ui::Screen::RouteDirections);
  fill_directions(state);
  state.window->set_focus(state.controls.directions_list);
}

std::optional<std::string> route_progress_text(const WalkFeature& walk, RouteFeature& routes, bool jump) {
  // A route read back from a reply's JSON form is taken as written, and
  // may lack the points every built route has.
  if (!routes.active || routes.active->route.points.empty()) return std::nullopt;
  ActiveRoute& active = *routes.active;
  const Route& route = active.route;
  // A jump lands on the destination itself, where steps would have passed
  // the route's end first.
  if (jump && !active.arrived &&
      haversine_m(walk.lat, walk.lon, route.destination.lat, route.destination.lon) <= kArrivalGapM) {
    active.joined = true;
    active.off_route = false;
    active.progress_m = route_length_m(route);
    active.arrived = true;
    active.at_destination = true;
    active.destination_reached = true;
    active.guidance_said.reset();
    return "Arrived at " + route.name + ".";
  }
  const RouteProjection p = project_onto_route(route, walk.lat, walk.lon, active.progress_m);
  const bool on_route = p.off_route_m <= kOffRouteM;
  if (!active.joined) {
    if (!on_route) return guidance_notice(walk, active, route.points.front(), route_start_text(walk, routes));
    active.joined = true;
    active.guidance_said.reset();
  }
  if (active.arrived) {
    // Past the arrival the walker heads for the place itself, unless he
    // walks back along the route.
    const bool back_along = on_route && route_length_m(route) - p.along_m > kArrivalEndM;
    if (!back_along) {
      const double gap = haversine_m(walk.lat, walk.lon, route.destination.lat, route.destination.lon);
      if (active.destination_reached) {
        // Reached, the place is said once more as the walker leaves it;
        // after that he knows where it is.
        if (active.destination_left_said || gap <= kGuidanceNearM || !away_from_route_end(walk, routes))
          return std::nullopt;
        active.destination_left_said = true;
        return destination_text(walk, routes);
      }
      // Once arrived, the destination is said again only after the walker
      // has left it.
      if (active.at_destination) {
        if (gap <= kGuidanceNearM) return std::nullopt;
        active.at_destination = false;
        active.guidance_said.reset();
      }
      if (gap <= kArrivalGapM) {
        active.at_destination = true;
        active.destination_reached = true;
        return "Arrived at " + route.name + ".";
      }
      if (!away_from_route_end(walk, routes)) return std::nullopt;
      return guidance_notice(walk, active, route.destination, destination_text(walk, routes));
    }
    active.arrived = false;
    active.at_destination = false;
  }
  if (!on_route) {
    if (active.off_route) return std::nullopt;
    active.off_route = true;
    return "Off route by " + counted(format_fixed(p.off_route_m, 0), "metre", "metres") +
           ". Shift+G recalculates from here; F returns to the route.";
  }
  const bool was_off = active.off_route;
  active.off_route = false;
  active.progress_m = p.along_m;
  const Point& last = route.points.back();
  if (route_length_m(route) - p.along_m <= kArrivalAlongM &&
      haversine_m(walk.lat, walk.lon, last.lat, last.lon) <= kArrivalEndM) {
    active.arrived = true;
    active.at_destination = true;
    active.guidance_said.reset();
    // Back at the route's end after reaching the place, nothing of it is new.
    if (active.destination_reached) return std::nullopt;
    active.destination_reached = route_ends_at_destination(route);
    return arrival_text(route);
  }
  if (was_off) return "Back on route. " + next_instruction(active);
  return maneuver_notice(active, p.along_m);
}

std::string route_instruction_text(const WalkFeature& walk, const RouteFeature& routes) {
  const ActiveRoute& active = *routes.active;
  if (active.route.points.empty()) return next_instruction(active);
  if (!active.joined &&
      project_onto_route(active.route, walk.lat, walk.lon, active.progress_m).off_route_m > kOffRouteM)
    return route_start_text(walk, routes);
  if (active.arrived && away_from_route_end(walk, routes)) {
    const Point& place = active.route.destination;
    if (haversine_m(walk.lat, walk.lon, place.lat, place.lon) <= kArrivalGapM)
      return "Arrived at " + active.route.name + ".";
    return destination_text(walk, routes);
  }
  return next_instruction(active);
}

bool walking_route_done(const RouteFeature& routes) { return routes.active && routes.active->arrived; }

std::size_t directions_count(const RouteFeature& routes) {
  return routes.active ? routes.active->route.maneuvers.size() : 0;
}

void fill_directions(AppState& state) {
  if (!state.routes.active) return;
  const Route& route = state.routes.active->route;
  const std::size_t n = route.maneuvers.size();
  const std::size_t pages = ui::page_count(n);
  state.lists.directions_page = std::min<std::uint64_t>(state.lists.directions_page, pages - 1);
  const std::size_t first = static_cast<std::size_t>(state.lists.directions_page) * ui::kRowsPerPage;
  const std::size_t end = std::min(n, first + ui::kRowsPerPage);
  ui::set_control_text(state, state.controls.route_label,
                       "Route to " + route.name + ": " +
                           counted(format_fixed(route_length_m(route), 0), "metre", "metres") + ", " +
                           counted(format_uint(n), "instruction", "instructions") + "; page " +
                           format_uint(state.lists.directions_page + 1) + " of " + format_uint(pages));
  ui::UiWindow& window = *state.window;
  window.list_reset(state.controls.directions_list);
  for (std::size_t i = first; i < end; ++i) {
    window.list_add(state.controls.directions_list, format_uint(i + 1) + ". " + route.maneuvers[i].text);
  }
  if (end > first) window.set_list_selection(state.controls.directions_list, 0);
  window.set_enabled(state.controls.previous_page_button, state.lists.directions_page > 0);
  window.set_enabled(state.controls.next_page_button, state.lists.directions_page + 1 < pages);
}

}  // namespace vl::explore
