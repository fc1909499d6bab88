#include "navigation/following.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/ascii.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/portable_math.hpp"
#include "map/geodesy.hpp"

namespace vl {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kHintPenaltyPerM = 0.002;
constexpr double kHintPenaltyMaxM = 5.0;
constexpr double kPassManeuverM = 0.5;
constexpr double kAtManeuverM = 0.01;
constexpr double kLeadInM = 0.1;
constexpr double kNowM = 5.0;
constexpr double kAheadM = 3.0;
constexpr double kArrivalGapM = 15.0;
// Maneuvers this close after the first are at its spot, heard in one notice.
constexpr double kOneSpotM = 5.0;
// Scores closer than this are one score, apart only by rounding: a
// micrometre, the penalty of half a millimetre along the route.
constexpr double kScoreTieM = 1e-6;

// The frame coordinates of the route's points, computed once per point as a
// scan goes, so each segment costs one projection.
struct SegmentScan {
  const Route& route;
  LocalFrame frame;
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  SegmentScan(const Route& r, double lat, double lon) : route(r), frame(Point{lat, lon}) {}

  void start_at(std::size_t i) {
    x1 = frame.x(route.points[i]);
    y1 = frame.y(route.points[i]);
  }
  // Moves onto segment i (from point i to point i + 1).
  void advance(std::size_t i) {
    x0 = x1;
    y0 = y1;
    x1 = frame.x(route.points[i + 1]);
    y1 = frame.y(route.points[i + 1]);
  }
  Point project() const { return frame.project_point(x0, y0, x1, y1); }
  double along(std::size_t i, const Point& p) const {
    return route.distances[i] + haversine_m(route.points[i], p);
  }
};

double hint_score(double off, double along, double hint_m) {
  return off + std::min(kHintPenaltyPerM * std::fabs(along - hint_m), kHintPenaltyMaxM);
}

// A NaN, whatever its sign bit, never counts as smaller.
bool smaller(double a, double b) { return distance_less(a, b); }

// Whether a candidate replaces the best so far: a smaller score, except that
// of two scores that tie, one ahead of the hint and one behind it, the one
// ahead wins. One step past a U-turn the walker lies on both passes, as far
// ahead of the hint on the one as behind it on the other; the pass behind
// would take the walker back to the turn.
bool replaces(double score, double along, double best_score, double best_along, double hint_m) {
  const bool ahead = along > hint_m;
  if (ahead != (best_along > hint_m) && std::fabs(score - best_score) <= kScoreTieM) return ahead;
  return smaller(score, best_score);
}

// Whether a candidate of plain distance `off` could still come to `reach` or
// below once a penalty of zero or more is added.
bool may_beat(double off, double reach) { return std::isnan(reach) ? !std::isnan(off) : off <= reach; }

double no_negative_zero(double bearing) { return bearing == 0.0 ? 0.0 : bearing; }

// How many cumulative distances lie at or below `d`; none below a NaN.
std::size_t count_at_or_below(const std::vector<double>& distances, double d) {
  if (std::isnan(d)) return 0;
  return static_cast<std::size_t>(std::upper_bound(distances.begin(), distances.end(), d) -
                                  distances.begin());
}

}  // namespace

ActiveRoute new_active_route(Route route) {
  ActiveRoute active;
  active.route = std::move(route);
  return active;
}

RouteProjection project_onto_route(const Route& route, double lat, double lon, double hint_m) {
  const std::size_t n = route.points.size();
  if (n < 2 || route.distances.size() != n) return {0.0, kInfinity};
  SegmentScan scan(route, lat, lon);
  scan.start_at(0);
  scan.advance(0);
  Point p = scan.project();
  RouteProjection best{scan.along(0, p), scan.frame.distance_m(p.lat, p.lon)};
  if (n == 2) return best;
  double best_score = hint_score(best.off_route_m, best.along_m, hint_m);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    scan.advance(i);
    // The score is never below the plain distance: a segment surely farther
    // than the best score (and its tie) cannot win, so it is passed over
    // unmeasured.
    const double reach = best_score + kScoreTieM;
    if (!std::isnan(reach) && scan.frame.segment_farther_than(scan.x0, scan.y0, scan.x1, scan.y1, reach)) {
      continue;
    }
    p = scan.project();
    const double off = scan.frame.distance_m(p.lat, p.lon);
    if (!may_beat(off, reach)) continue;
    const double along = scan.along(i, p);
    const double score = hint_score(off, along, hint_m);
    if (replaces(score, along, best_score, best.along_m, hint_m)) {
      best_score = score;
      best = {along, off};
    }
  }
  return best;
}

RouteProjection project_in_window(const Route& route, double lat, double lon, double from_m,
                                  double length_m) {
  const std::size_t n = route.points.size();
  const double to_m = from_m + length_m;
  if (n < 2 || route.distances.size() != n) return {from_m, kInfinity};
  const auto begin = route.distances.begin();
  const auto below = static_cast<std::size_t>(std::lower_bound(begin, route.distances.end(), from_m) - begin);
  const std::size_t first = below == 0 ? 0 : below - 1;
  const std::size_t last = std::min(count_at_or_below(route.distances, to_m), n - 1);
  if (first >= last) return {from_m, kInfinity};

  SegmentScan scan(route, lat, lon);
  scan.start_at(first);
  std::optional<RouteProjection> best;
  for (std::size_t i = first; i < last; ++i) {
    scan.advance(i);
    if (best && !std::isnan(best->off_route_m) &&
        scan.frame.segment_farther_than(scan.x0, scan.y0, scan.x1, scan.y1, best->off_route_m)) {
      continue;
    }
    const Point p = scan.project();
    const double off = scan.frame.distance_m(p.lat, p.lon);
    if (!best || smaller(off, best->off_route_m)) best = RouteProjection{scan.along(i, p), off};
  }
  return *best;
}

RoutePose point_at_distance(const Route& route, double distance_m) {
  const std::size_t n = route.points.size();
  if (n == 0) return {};
  if (n == 1 || route.distances.size() != n) return {route.points[0].lat, route.points[0].lon, 0.0, 0.0};
  const double length = route_length_m(route);
  double d = distance_m;
  if (d < 0.0) d = 0.0;
  if (d > length) d = length;
  const std::size_t upto = count_at_or_below(route.distances, d);
  const std::size_t i = std::min(upto == 0 ? 0 : upto - 1, n - 2);
  const Point& from = route.points[i];
  const Point& to = route.points[i + 1];
  const double bearing = no_negative_zero(initial_bearing(from, to));
  if (d >= length) return {to.lat, to.lon, bearing, length};
  const double delta = (d - route.distances[i]) / kEarthRadiusM;
  const Point at = destination_point(from.lat, from.lon, bearing, pmath::sin(delta), pmath::cos(delta));
  return {at.lat, at.lon, bearing, d};
}

RoutePose follow_route_step(const ActiveRoute& active, double lat, double lon, double step_m) {
  const Route& route = active.route;
  const RouteProjection p = project_onto_route(route, lat, lon, active.progress_m);
  if (p.off_route_m > kFollowStrayM) return point_at_distance(route, p.along_m);
  const double length = route_length_m(route);
  double stop = length;
  const auto next =
      std::upper_bound(route.maneuvers.begin(), route.maneuvers.end(), p.along_m + kPassManeuverM,
                       [](double along, const Maneuver& m) { return along < m.at; });
  if (next != route.maneuvers.end()) stop = next->at;
  const double d = std::min(p.along_m + step_m, stop);
  RoutePose pose = point_at_distance(route, d);
  if (std::fabs(d - stop) < kAtManeuverM && d < length) {
    pose.bearing = point_at_distance(route, std::max(d - kLeadInM, 0.0)).bearing;
  }
  return pose;
}

bool repeats_previous_maneuver(std::span<const Maneuver> maneuvers, std::size_t i) {
  if (i == 0 || i >= maneuvers.size()) return false;
  const ManeuverKind before = maneuvers[i - 1].kind;
  const ManeuverKind kind = maneuvers[i].kind;
  return (before == ManeuverKind::roundabout && kind == ManeuverKind::roundabout_exit) ||
         (before == ManeuverKind::rotary && kind == ManeuverKind::rotary_exit);
}

std::vector<std::size_t> maneuvers_at_spot(std::span<const Maneuver> maneuvers, std::size_t first,
                                           double along_m) {
  std::vector<std::size_t> spot;
  if (first >= maneuvers.size()) return spot;
  const double last_m = std::max(maneuvers[first].at, along_m) + kOneSpotM;
  for (std::size_t j = first; j < maneuvers.size() && maneuvers[j].at <= last_m; ++j) {
    if (!repeats_previous_maneuver(maneuvers, j)) spot.push_back(j);
  }
  return spot;
}

std::string spot_instruction(std::span<const Maneuver> maneuvers, std::span<const std::size_t> spot) {
  std::string text;
  for (std::size_t j : spot) {
    text += text.empty() ? maneuvers[j].text : ", then " + lower_first_letter(maneuvers[j].text);
  }
  return text;
}

std::string next_instruction(const ActiveRoute& active) {
  if (active.arrived) return arrival_text(active.route);
  return next_instruction(active.route, active.progress_m);
}

std::string next_instruction(const Route& route, double along_m) {
  const std::span<const Maneuver> maneuvers = route.maneuvers;
  const double a = along_m;
  double remaining = route_length_m(route) - a;
  if (remaining < 0.0) remaining = 0.0;
  const std::string rest = ". " + counted(format_fixed(remaining, 0), "metre", "metres") + " remaining.";
  const auto heard_from = [&](std::size_t i) {
    return spot_instruction(maneuvers, maneuvers_at_spot(maneuvers, i, a));
  };
  for (std::size_t i = 0; i < maneuvers.size(); ++i) {
    if (std::fabs(maneuvers[i].at - a) <= kNowM && !repeats_previous_maneuver(maneuvers, i)) {
      return "Now: " + heard_from(i) + rest;
    }
  }
  for (std::size_t i = 0; i < maneuvers.size(); ++i) {
    if (maneuvers[i].at > a + kAheadM && !repeats_previous_maneuver(maneuvers, i)) {
      return "In " + counted(format_fixed(maneuvers[i].at - a, 0), "metre", "metres") + ": " + heard_from(i) +
             rest;
    }
  }
  return "Continue " + counted(format_fixed(remaining, 0), "metre", "metres") + " to the route endpoint.";
}

namespace {

// From the route's last point to the destination; 0 for a route of no points.
double route_end_gap_m(const Route& route) {
  return route.points.empty() ? 0.0 : haversine_m(route.points.back(), route.destination);
}

}  // namespace

bool route_ends_at_destination(const Route& route) { return !(route_end_gap_m(route) > kArrivalGapM); }

std::string arrival_text(const Route& route) {
  if (!route_ends_at_destination(route)) {
    const double gap = route_end_gap_m(route);
    return "Walking route complete. " + route.name + " is " +
           counted(format_fixed(gap, 0), "metre", "metres") +
           " from this mapped access point; the final approach is not routed.";
  }
  return "Arrived at " + route.name + ".";
}

namespace {

std::string summary_head(const Route& route, bool driving) {
  const double gap = route_end_gap_m(route);
  return (driving ? "Driving route to " : "Walking route to ") + route.name + ": " +
         counted(format_fixed(route_length_m(route), 0), "metre", "metres") + ". Destination is " +
         counted(format_fixed(gap, 0), "metre", "metres") + " from the mapped route endpoint.";
}

void add_maneuver_lines(std::string& text, std::span<const Maneuver> maneuvers) {
  for (const Maneuver& m : maneuvers) {
    text += "\r\n";
    text += "At " + counted(format_fixed(m.at, 0), "metre", "metres") + ": " + m.text + ".";
  }
}

}  // namespace

std::string route_summary(const Route& route, bool driving) {
  std::string text = summary_head(route, driving);
  add_maneuver_lines(text, route.maneuvers);
  return text;
}

std::string route_summary_ahead(const Route& route, double along_m) {
  std::string text =
      summary_head(route, true) + " " +
      counted(format_fixed(std::max(route_length_m(route) - along_m, 0.0), 0), "metre", "metres") +
      " remaining.";
  const std::span<const Maneuver> maneuvers = route.maneuvers;
  const auto ahead = std::find_if(maneuvers.begin(), maneuvers.end(),
                                  [&](const Maneuver& m) { return m.at >= along_m - kNowM; });
  add_maneuver_lines(text, maneuvers.subspan(static_cast<std::size_t>(ahead - maneuvers.begin())));
  return text;
}

}  // namespace vl
