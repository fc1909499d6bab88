// The followed route: projection with its hint, the pose at a distance, the
// F step and the spoken route texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"

namespace {

using vl::ActiveRoute;
using vl::Maneuver;
using vl::Point;
using vl::Route;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Degrees of latitude per metre, near enough for laying out test routes.
constexpr double kDegPerM = 1.0 / 111194.92664455873;

Route built(std::vector<Point> points, std::vector<Maneuver> maneuvers, Point destination = {0, 0},
            std::string name = "Park") {
  if (destination == Point{0, 0}) destination = points.back();
  auto route = vl::build_route(std::move(name), destination, std::move(points), std::move(maneuvers));
  EXPECT_TRUE(route.ok()) << route.error();
  return std::move(route).value();
}

// A route laid out by hand, distances measured but nothing checked.
Route unchecked(std::vector<Point> points) {
  Route route;
  route.points = std::move(points);
  route.distances.push_back(0.0);
  for (std::size_t i = 1; i < route.points.size(); ++i) {
    route.distances.push_back(route.distances.back() + vl::haversine_m(route.points[i - 1], route.points[i]));
  }
  return route;
}

ActiveRoute active(Route route, double progress = 0.0) {
  ActiveRoute a = vl::new_active_route(std::move(route));
  a.progress_m = progress;
  return a;
}

// East along the equator, then north: a corner at 100 m.
Route corner_route() {
  const double e = 100 * kDegPerM;
  const double first = vl::haversine_m({0, 0}, {0, e});
  return built({{0, 0}, {0, e}, {e, e}}, {{0, "Head East on A Street, bearing 90 degrees", 90},
                                          {first, "Turn left", 0},
                                          {first + vl::haversine_m({0, e}, {e, e}), "Reach the end", 0}});
}

// The straightforward projection, every segment measured: what the fast
// one must give bit for bit. Of two scores within a micrometre, one ahead
// of the hint and one behind it, the one ahead wins.
vl::RouteProjection reference_projection(const Route& route, double lat, double lon, double hint) {
  const vl::LocalFrame frame({lat, lon});
  vl::RouteProjection best{0, kInf};
  double best_score = kNaN;
  for (std::size_t i = 0; i + 1 < route.points.size(); ++i) {
    const Point& a = route.points[i];
    const Point& b = route.points[i + 1];
    const Point p = frame.project_point(frame.x(a), frame.y(a), frame.x(b), frame.y(b));
    const double off = frame.distance_m(p.lat, p.lon);
    const double along = route.distances[i] + vl::haversine_m(a, p);
    const double score = off + std::min(0.002 * std::fabs(along - hint), 5.0);
    const bool ahead = along > hint;
    const bool tie = ahead != (best.along_m > hint) && std::fabs(score - best_score) <= 1e-6;
    if (i == 0 || (tie ? ahead : vl::distance_less(score, best_score))) {
      best_score = score;
      best = {along, off};
    }
  }
  return best;
}

TEST(ProjectOntoRoute, TheHintKeepsTheWalkerOnThePassHeIsOn) {
  // The same street walked twice, the second pass 10 m north of the first
  // and about 1,100 m further along, so it carries a penalty of about 2.2 m.
  const double e = 100 * kDegPerM;
  const double gap = 10 * kDegPerM;
  const Route route = built({{0, 0}, {0, e}, {4 * e, e}, {4 * e, 0}, {gap, 0}, {gap, e}}, {{0, "Go", 0}});
  const double second_start = route.distances[4];
  // 0.5 m nearer to the second pass: still the first.
  auto p = vl::project_onto_route(route, 5.25 * kDegPerM, 50 * kDegPerM, 50);
  EXPECT_NEAR(p.along_m, 50, 0.01);
  EXPECT_NEAR(p.off_route_m, 5.25, 0.01);
  // 3 m nearer: the second, reported with its plain distance.
  p = vl::project_onto_route(route, 6.5 * kDegPerM, 50 * kDegPerM, 50);
  EXPECT_NEAR(p.along_m, second_start + 50, 0.01);
  EXPECT_NEAR(p.off_route_m, 3.5, 0.01);
  // With the hint on the second pass the first one carries the penalty.
  p = vl::project_onto_route(route, 4.75 * kDegPerM, 50 * kDegPerM, second_start + 50);
  EXPECT_NEAR(p.along_m, second_start + 50, 0.01);
}

TEST(ProjectOntoRoute, EqualScoresKeepTheEarlierSegment) {
  // Out and back along one street; far from the hint both passes carry the
  // full 5 m and lie equally near.
  const Route route = built({{0, 0}, {0, 0.0009765625}, {0, 0}}, {{0, "Go", 0}});
  const auto p = vl::project_onto_route(route, 0, 0.00048828125, 1e6);
  EXPECT_EQ(p.along_m, vl::haversine_m(0, 0, 0, 0.00048828125));
  EXPECT_EQ(p.off_route_m, 0.0);
}

TEST(ProjectOntoRoute, OneStepPastAUTurnStaysPastIt) {
  // Out 60 m and back 30 m along the same street: one step past the turn
  // the walker lies on both passes, as far behind the hint on the one as
  // ahead of it on the other. The pass ahead wins, on a street through the
  // same points and on one back to a point part way along it.
  const double e = 60 * kDegPerM;
  const Route retrace = built({{0, 0}, {0, e}, {0, 0}}, {{0, "Go", 90}});
  const Route part_way = built({{48.2, 16.37}, {48.2, 16.37 + e}, {48.2, 16.37 + e / 2}}, {{0, "Go", 90}});
  for (const Route* route : {&retrace, &part_way}) {
    const double turn = route->distances[1];
    for (double step : {0.5, 1.0, 5.0, 10.0, 25.0}) {
      if (turn + step > route->distances.back()) continue;
      const vl::RoutePose past = vl::point_at_distance(*route, turn + step);
      const auto p = vl::project_onto_route(*route, past.lat, past.lon, turn);
      EXPECT_NEAR(p.along_m, turn + step, 1e-6) << step;
      // Off the tie the nearer pass still wins: a little nearer to the
      // outgoing pass than to the hint, the walker is on it.
      const vl::RoutePose before = vl::point_at_distance(*route, turn - step);
      EXPECT_NEAR(vl::project_onto_route(*route, before.lat, before.lon, turn - step / 2).along_m,
                  turn - step, 1e-6)
          << step;
    }
  }
}

TEST(ProjectOntoRoute, OnAnInnerPointAndAcrossTheAntimeridian) {
  const Route route = corner_route();
  auto p = vl::project_onto_route(route, route.points[1].lat, route.points[1].lon, 0);
  EXPECT_NEAR(p.off_route_m, 0.0, 1e-6);
  EXPECT_NEAR(p.along_m, route.distances[1], 1e-6);

  const Route dateline = built({{0, 179.9995}, {0, -179.9995}}, {{0, "Go", 90}});
  p = vl::project_onto_route(dateline, 10 * kDegPerM, 180.0, 0);
  EXPECT_NEAR(p.along_m, dateline.distances.back() / 2, 0.01);
  EXPECT_NEAR(p.off_route_m, 10, 0.01);
  const vl::RoutePose pose = vl::point_at_distance(dateline, dateline.distances.back() * 0.75);
  EXPECT_NEAR(pose.lon, -179.99975, 1e-7);
  EXPECT_NEAR(pose.bearing, 90, 1e-6);
}

TEST(ProjectOntoRoute, FewerThanTwoPointsGiveNoProjection) {
  const auto p = vl::project_onto_route(Route{}, 0, 0, 0);
  EXPECT_EQ(p.along_m, 0.0);
  EXPECT_EQ(p.off_route_m, kInf);
}

TEST(ProjectOntoRoute, MatchesMeasuringEverySegment) {
  // A winding walk with repeated and back-tracking points and U-turns back
  // to the point before; positions on, near and far from it, with hints
  // near and far, and positions just past a U-turn with the hint on it.
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> step(-30 * kDegPerM, 30 * kDegPerM);
  std::vector<Point> points{{48.2, 16.37}};
  std::vector<std::size_t> turns;
  for (int i = 0; i < 400; ++i) {
    const Point last = points.back();
    if (i % 29 == 11) {
      turns.push_back(points.size() - 1);
      points.push_back(points[points.size() - 2]);
    } else {
      points.push_back(i % 37 == 5 ? last : Point{last.lat + step(rng), last.lon + step(rng)});
    }
  }
  const Route route = built(points, {{0, "Go", 0}});
  std::uniform_real_distribution<double> pick(0, route.distances.back());
  std::uniform_real_distribution<double> spread(-300 * kDegPerM, 300 * kDegPerM);
  std::uniform_real_distribution<double> share(0, 1);
  int ties = 0;
  for (int i = 0; i < 2000; ++i) {
    double lat = 0;
    double lon = 0;
    double hint = 0;
    if (i % 4 == 3) {
      const std::size_t turn = turns[static_cast<std::size_t>(i / 4) % turns.size()];
      hint = route.distances[turn];
      const vl::RoutePose past =
          vl::point_at_distance(route, hint + share(rng) * (route.distances[turn + 1] - hint));
      lat = past.lat;
      lon = past.lon;
    } else {
      const vl::RoutePose on = vl::point_at_distance(route, pick(rng));
      const double scale = i % 3 == 0 ? 0.01 : i % 3 == 1 ? 0.2 : 3.0;
      lat = on.lat + spread(rng) * scale;
      lon = on.lon + spread(rng) * scale;
      hint = i % 2 ? pick(rng) : 0.0;
    }
    const auto fast = vl::project_onto_route(route, lat, lon, hint);
    ties += i % 4 == 3 && fast.along_m > hint ? 1 : 0;
    const auto slow = reference_projection(route, lat, lon, hint);
    ASSERT_EQ(fast.along_m, slow.along_m) << i;
    ASSERT_EQ(fast.off_route_m, slow.off_route_m) << i;
  }
  // Past a U-turn the pass ahead was taken.
  EXPECT_EQ(ties, 500);
}

// An x86 NaN has its sign bit set; by the signed total order it would rank
// below every number and win every comparison.
TEST(ProjectOntoRoute, ANotANumberNeverWins) {
  const double negative_nan = -kNaN;
  ASSERT_TRUE(std::signbit(negative_nan));
  Route route = unchecked({{negative_nan, 0}, {0, 0.001}, {0, 0.002}});
  route.distances = {0, 100, 211};
  auto p = vl::project_onto_route(route, 0, 0.0015, 0);
  EXPECT_NEAR(p.off_route_m, 0, 1e-6);
  EXPECT_FALSE(std::isnan(p.along_m));
  p = vl::project_in_window(route, 0, 0.0015, 0, 1e9);
  EXPECT_NEAR(p.off_route_m, 0, 1e-6);
  // A hint that is not a number makes every score NaN: the first segment stays.
  const Route plain = built({{0, 0}, {0, 0.001}, {0, 0.002}}, {{0, "Go", 0}});
  p = vl::project_onto_route(plain, 0, 0.0015, negative_nan);
  EXPECT_NEAR(p.along_m, plain.distances[1], 1e-6);
}

TEST(ProjectInWindow, HoldsTheSegmentsTouchingTheWindow) {
  const Route route = corner_route();
  const double d1 = route.distances[1];
  // A window that starts exactly at the corner still holds the segment
  // that ends there: the position before the corner projects onto it.
  auto p = vl::project_in_window(route, 0, 90 * kDegPerM, d1, 10);
  EXPECT_NEAR(p.along_m, 90, 0.01);
  EXPECT_NEAR(p.off_route_m, 0, 1e-6);
  // A window on the second segment only: the position is measured to it.
  p = vl::project_in_window(route, 0, 90 * kDegPerM, d1 + 1, 10);
  EXPECT_NEAR(p.along_m, d1, 0.01);
  EXPECT_NEAR(p.off_route_m, 10, 0.01);
  // A window ending exactly at the corner holds the segment leaving it too.
  p = vl::project_in_window(route, 10 * kDegPerM, 100 * kDegPerM, 0, d1);
  EXPECT_NEAR(p.along_m, d1 + 10, 0.01);
  EXPECT_NEAR(p.off_route_m, 0, 1e-6);
  // Beyond the end: nothing to measure.
  p = vl::project_in_window(route, 0, 0, route.distances.back() + 1, 50);
  EXPECT_EQ(p.along_m, route.distances.back() + 1);
  EXPECT_EQ(p.off_route_m, kInf);
  // A window that is no number holds no segment either.
  p = vl::project_in_window(route, 0, 90 * kDegPerM, 0, kNaN);
  EXPECT_EQ(p.along_m, 0.0);
  EXPECT_EQ(p.off_route_m, kInf);
}

TEST(PointAtDistance, ClampsAndTakesTheSegmentLeavingAPoint) {
  const double e = 100 * kDegPerM;
  // A repeated corner point: a segment of zero length is never chosen.
  const Route route = built({{0, 0}, {0, e}, {0, e}, {e, e}}, {{0, "Go", 90}});
  auto pose = vl::point_at_distance(route, -5);
  EXPECT_EQ(pose.lat, 0.0);
  EXPECT_EQ(pose.lon, 0.0);
  EXPECT_NEAR(pose.bearing, 90, 1e-9);
  pose = vl::point_at_distance(route, route.distances.back() + 100);
  EXPECT_EQ(pose.lat, e);
  EXPECT_EQ(pose.lon, e);
  EXPECT_NEAR(pose.bearing, 0, 1e-9);
  pose = vl::point_at_distance(route, route.distances[1]);
  EXPECT_NEAR(pose.lat, 0, 1e-12);
  EXPECT_NEAR(pose.lon, e, 1e-12);
  EXPECT_NEAR(pose.bearing, 0, 1e-9);
  pose = vl::point_at_distance(route, 50);
  EXPECT_NEAR(pose.lon, 50 * kDegPerM, 1e-9);
  EXPECT_NEAR(pose.bearing, 90, 1e-9);
  // No number counts as no distance travelled: the first segment's bearing.
  pose = vl::point_at_distance(route, kNaN);
  EXPECT_NEAR(pose.bearing, 90, 1e-9);
}

TEST(PointAtDistance, ABearingOfMinusZeroReadsZero) {
  // Due north from longitude 0 to longitude -0: the bearing's formula gives -0.
  const Route route = built({{0, 0.0}, {0.001, -0.0}}, {{0, "Go", 0}});
  ASSERT_TRUE(std::signbit(vl::initial_bearing(route.points[0], route.points[1])));
  const vl::RoutePose pose = vl::point_at_distance(route, 10);
  EXPECT_EQ(pose.bearing, 0.0);
  EXPECT_FALSE(std::signbit(pose.bearing));
}

TEST(FollowRouteStep, StepsStopAtTheNextInstructionAndStraysReturn) {
  const Route route = corner_route();
  const double d1 = route.distances[1];
  const auto along_of = [&](const vl::RoutePose& pose) {
    return vl::project_onto_route(route, pose.lat, pose.lon, 0).along_m;
  };
  // 3.5 m off: back onto the route, no advance.
  auto pose = vl::follow_route_step(active(route), 3.5 * kDegPerM, 40 * kDegPerM, 25);
  EXPECT_NEAR(pose.lat, 0, 1e-12);
  EXPECT_NEAR(pose.lon, 40 * kDegPerM, 1e-9);
  // 2.9 m off: one step on.
  pose = vl::follow_route_step(active(route), 2.9 * kDegPerM, 40 * kDegPerM, 25);
  EXPECT_NEAR(along_of(pose), 65, 0.01);
  EXPECT_NEAR(pose.bearing, 90, 1e-6);
  // A 25 m step with the turn 10 m ahead stops on it, facing along the
  // street that leads into it.
  pose = vl::follow_route_step(active(route), 0, 90 * kDegPerM, 25);
  EXPECT_NEAR(pose.lon, route.points[1].lon, 1e-9);
  EXPECT_NEAR(pose.lat, 0, 1e-9);
  EXPECT_NEAR(pose.bearing, 90, 1e-6);
  // A 5 m step moves 5 m.
  pose = vl::follow_route_step(active(route), 0, 90 * kDegPerM, 5);
  EXPECT_NEAR(along_of(pose), 95, 0.01);
  // On the turn (within 0.5 m) the step goes on round the corner.
  pose = vl::follow_route_step(active(route, d1), 0, route.points[1].lon - 0.4 * kDegPerM, 10);
  EXPECT_NEAR(along_of(pose), d1 - 0.4 + 10, 0.01);
  EXPECT_NEAR(pose.bearing, 0, 1e-6);
  // The last maneuver at the end: a step stops on the last point facing
  // along the last segment.
  const double end = route.distances.back();
  pose = vl::follow_route_step(active(route, end - 5), 95 * kDegPerM, 100 * kDegPerM, 25);
  EXPECT_EQ(pose.lat, route.points.back().lat);
  EXPECT_EQ(pose.lon, route.points.back().lon);
  EXPECT_NEAR(pose.bearing, 0, 1e-6);
}

TEST(NextInstruction, NowAheadOrOnToTheEnd) {
  // Maneuvers at 0, 100 and 200 m of a 300 m street.
  const double e = 300 * kDegPerM;
  Route route =
      built({{0, 0}, {0, e}}, {{0, "Head East", 90}, {100, "Turn left", 0}, {200, "Turn right", 0}});
  const double length = route.distances.back();
  const auto text = [&](double progress) { return vl::next_instruction(active(route, progress)); };
  const std::string rest = vl::format_fixed(length, 0);
  EXPECT_EQ(text(0), "Now: Head East. " + rest + " metres remaining.");
  EXPECT_EQ(text(104), "Now: Turn left. " + vl::format_fixed(length - 104, 0) + " metres remaining.");
  EXPECT_EQ(text(95), "Now: Turn left. " + vl::format_fixed(length - 95, 0) + " metres remaining.");
  EXPECT_EQ(text(94.4),
            "In 6 metres: Turn left. " + vl::format_fixed(length - 94.4, 0) + " metres remaining.");
  EXPECT_EQ(text(150),
            "In 50 metres: Turn right. " + vl::format_fixed(length - 150, 0) + " metres remaining.");
  EXPECT_EQ(text(206), "Continue " + vl::format_fixed(length - 206, 0) + " metres to the route endpoint.");
  EXPECT_EQ(text(length + 50), "Continue 0 metres to the route endpoint.");
  ActiveRoute arrived = active(route, length);
  arrived.arrived = true;
  EXPECT_EQ(vl::next_instruction(arrived), "Arrived at Park.");
}

TEST(NextInstruction, EveryManeuverAtTheSpotIsHeardInRouteOrder) {
  // A step of no length just before a turn, and a turn 4 m after it.
  const double e = 300 * kDegPerM;
  Route route = built({{0, 0}, {0, e}}, {{0, "Head East on Long Road", 90},
                                         {100, "Continue straight onto Long Road", 90},
                                         {100, "Turn right 90 degrees onto Kreisel Stra\u00dfe", 180},
                                         {104, "Turn left 90 degrees onto Mill Lane", 90},
                                         {200, "Reach the end", 0}});
  const std::string length = vl::format_fixed(route.distances.back(), 0);
  const auto text = [&](double progress) { return vl::next_instruction(active(route, progress)); };
  const auto rest = [&](double progress) {
    return vl::format_fixed(route.distances.back() - progress, 0) + " metres remaining.";
  };
  EXPECT_EQ(text(100),
            "Now: Continue straight onto Long Road, then turn right 90 degrees onto Kreisel Stra\u00dfe, "
            "then turn left 90 degrees onto Mill Lane. " +
                rest(100));
  EXPECT_EQ(text(90),
            "In 10 metres: Continue straight onto Long Road, then turn right 90 degrees onto Kreisel "
            "Stra\u00dfe, then turn left 90 degrees onto Mill Lane. " +
                rest(90));
  // Past the first two by more than 5 m: the last one alone.
  EXPECT_EQ(text(105.5), "Now: Turn left 90 degrees onto Mill Lane. " + rest(105.5));
}

TEST(RepeatsPreviousManeuver, TheExitStepRightAfterItsEntryByKindNeverByWords) {
  struct Step {
    std::string text;
    std::string kind;  // as a route file holds it; empty: none, as before kinds were kept
  };
  // Every case is read as a route file, so that the earlier form is read as it is.
  const auto read = [](const std::vector<Step>& steps) {
    std::string list;
    for (const Step& s : steps) {
      list += (list.empty() ? "{" : ",{") + std::string(R"("at":0,"text":")") + s.text + R"(","bearing":0)" +
              (s.kind.empty() ? "" : R"(,"kind":")" + s.kind + "\"") + "}";
    }
    return vl::read_route(R"({"name":"n","destination":[0,0],"points":[],"distances":[],"maneuvers":[)" +
                          list + "]}");
  };
  const std::string enter = "At the roundabout, take exit 2 onto North Street";
  const std::string walk_in = "Enter the roundabout; take exit 2 onto North Street, bearing 45 degrees";
  const std::string leave = "Leave the roundabout onto North Street";
  const Step head{"Head onto Long Road", ""};
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<bool> repeats;
  } cases[] = {
      {"a roundabout's exit step in its entry's words",
       {head, {enter, "Roundabout"}, {enter, "RoundaboutExit"}, {"Turn left onto Mill Lane", ""}},
       {false, false, true, false}},
      {"a rotary's exit step",
       {{enter, "Rotary"}, {"Continue straight onto North Street", "RotaryExit"}},
       {false, true}},
      {"two roundabouts in a row, each with its exit step",
       {{enter, "Roundabout"}, {enter, "RoundaboutExit"}, {enter, "Roundabout"}, {enter, "RoundaboutExit"}},
       {false, true, false, true}},
      // The same words of another kind are another instruction.
      {"two roundabouts on one street", {{enter, "Roundabout"}, {enter, "Roundabout"}}, {false, false}},
      {"a repeated turn onto a road of that name",
       {{"Turn left onto Roundabout Road", ""}, {"Turn left onto Roundabout Road", ""}},
       {false, false}},
      {"a rotary's exit after a roundabout's entry",
       {{enter, "Roundabout"}, {enter, "RotaryExit"}},
       {false, false}},
      // Other words of the same kinds are still the one roundabout.
      {"the exit step in words of its own",
       {{enter, "Roundabout"}, {leave, "RoundaboutExit"}},
       {false, true}},
      {"a walking roundabout",
       {{walk_in, "Roundabout"},
        {"Turn right 45 degrees onto North Street, bearing 90 degrees", "RoundaboutExit"}},
       {false, true}},
      {"a start inside the roundabout", {head, {leave, "RoundaboutExit"}}, {false, false}},
      // Written before kinds: this program's own words of a roundabout say it.
      {"an earlier file",
       {head, {enter, ""}, {enter, ""}, {"Turn left onto Mill Lane", ""}},
       {false, false, true, false}},
      {"an earlier file with two roundabouts",
       {{enter, ""}, {enter, ""}, {enter, ""}, {enter, ""}},
       {false, true, false, true}},
      {"an earlier file, its exit worded apart",
       {{enter, ""}, {"At the roundabout, take exit 3 onto North Street", ""}},
       {false, false}},
      {"an earlier walking file",
       {{walk_in, ""}, {walk_in, ""}, {leave, ""}, {leave, ""}},
       {false, true, false, true}},
      {"an earlier file in Google's words",
       {{"At the roundabout, take the 2nd exit onto North Street", ""},
        {"At the roundabout, take the 2nd exit onto North Street", ""}},
       {false, false}},
  };
  for (const auto& c : cases) {
    const vl::Result<Route> route = read(c.steps);
    ASSERT_TRUE(route.ok()) << c.what << ": " << route.error();
    ASSERT_EQ(route->maneuvers.size(), c.repeats.size()) << c.what;
    for (std::size_t i = 0; i < c.repeats.size(); ++i) {
      EXPECT_EQ(vl::repeats_previous_maneuver(route->maneuvers, i), c.repeats[i]) << c.what << ", step " << i;
    }
  }
}

TEST(NextInstruction, ARoundaboutIsOneInstruction) {
  const double e = 300 * kDegPerM;
  const std::string enter = "At the roundabout, take exit 2 onto North Street";
  Route route = built({{0, 0}, {0, e}}, {{0, "Head onto Long Road", 90},
                                         {100, enter, 90, vl::ManeuverKind::roundabout},
                                         {130, enter, 0, vl::ManeuverKind::roundabout_exit},
                                         {200, "Arrive at your destination", 0}});
  const auto text = [&](double progress) { return vl::next_instruction(active(route, progress)); };
  const auto rest = [&](double progress) {
    return vl::format_fixed(route.distances.back() - progress, 0) + " metres remaining.";
  };
  EXPECT_EQ(text(100), "Now: " + enter + ". " + rest(100));
  // On the exit step: the instruction after it.
  EXPECT_EQ(text(110), "In 90 metres: Arrive at your destination. " + rest(110));
  EXPECT_EQ(text(130), "In 70 metres: Arrive at your destination. " + rest(130));
}

TEST(RouteTexts, ArrivalAndSummary) {
  const double e = 100 * kDegPerM;
  const Point end{0, e};
  // The largest latitude step from the end still within 15 m.
  double lo = 0, hi = 20 * kDegPerM;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    (vl::haversine_m(end.lat, end.lon, mid, end.lon) <= 15.0 ? lo : hi) = mid;
  }
  EXPECT_EQ(vl::arrival_text(built({{0, 0}, end}, {{0, "Go", 0}}, {lo, e})), "Arrived at Park.");
  EXPECT_EQ(vl::arrival_text(built({{0, 0}, end}, {{0, "Go", 0}}, {std::nextafter(lo, 1.0), e})),
            "Walking route complete. Park is 15 metres from this mapped access point; the final approach is "
            "not routed.");
  EXPECT_EQ(vl::arrival_text(built({{0, 0}, end}, {{0, "Go", 0}}, {15.1 * kDegPerM, e})),
            "Walking route complete. Park is 15 metres from this mapped access point; the final approach is "
            "not routed.");

  const Route route =
      built({{0, 0}, end}, {{0, "Head East", 90}, {40.4, "Turn left", 0}, {100, "Reach the end", 0}});
  EXPECT_EQ(vl::route_summary(route),
            "Walking route to Park: 100 metres. Destination is 0 metres from the mapped route endpoint.\r\n"
            "At 0 metres: Head East.\r\nAt 40 metres: Turn left.\r\nAt 100 metres: Reach the end.");
}

TEST(RouteTexts, TheDrivesSummaryKeepsOnlyWhatLiesAhead) {
  const Route route = built({{0, 0}, {0, 100 * kDegPerM}},
                            {{0, "Head East", 90}, {40.4, "Turn left", 0}, {100, "Reach the end", 0}});
  const std::string head =
      "Driving route to Park: 100 metres. Destination is 0 metres from the mapped route endpoint. ";
  struct Case {
    double along_m;
    std::string text;
  } cases[] = {
      {0, head + "100 metres remaining.\r\nAt 0 metres: Head East.\r\nAt 40 metres: Turn left.\r\n"
                 "At 100 metres: Reach the end."},
      // A maneuver within 5 m behind the car is still the one being made.
      {45, head + "55 metres remaining.\r\nAt 40 metres: Turn left.\r\nAt 100 metres: Reach the end."},
      {46, head + "54 metres remaining.\r\nAt 100 metres: Reach the end."},
      // Past the end nothing is left, and no distance below zero.
      {130, head + "0 metres remaining."},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::route_summary_ahead(route, c.along_m), c.text) << c.along_m;
}

TEST(ActiveRoute, StartsWithNothingSpokenAtTheStart) {
  const ActiveRoute a = vl::new_active_route(corner_route());
  EXPECT_TRUE(a.announced_maneuvers.empty());
  EXPECT_EQ(a.progress_m, 0.0);
  EXPECT_FALSE(a.off_route);
  EXPECT_FALSE(a.arrived);
  EXPECT_EQ(a.route, corner_route());
}

}  // namespace
