/*
 * Tests the queries that find roads and places around a position. Small layouts with hand-computed
 * answers fix the limits, the ties and the treatment of NaN, and randomized layouts check the
 * faster scans. Those build on each other: nearest_road_point is held against a plain loop over
 * project_onto_segment, and nearest_road_point_within is then held against nearest_road_point, so
 * a failure in the first is best settled before the second. Results point into the caller's roads,
 * which is why the tests compare addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "map/nearest.hpp"

namespace {

using vl::Area;
using vl::Place;
using vl::Point;
using vl::Road;

// Sets only the name and the points; nodes, highway and speed limit keep their defaults.
Road road(std::string name, std::vector<Point> points) {
  Road r;
  r.name = std::move(name);
  r.points = std::move(points);
  return r;
}

Place place(std::string name, std::string kind, Point point) {
  Place p;
  p.name = std::move(name);
  p.kind = std::move(kind);
  p.point = point;
  return p;
}

// The least latitude north of (0, 0) whose haversine distance from there is
// at least `metres` (bisection over doubles); callers check for equality.
double latitude_at_exactly(double metres) {
  // The search keeps the distance at lo below `metres` and the distance at hi at or above it. A
  // degree is about 111195 m, so hi starts at roughly twice the answer: for 25 m it is 0.00045
  // degrees and the result is near 0.000225.
  double lo = 0.0;
  double hi = 2.0 * metres / 111000.0;
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    // Once mid rounds onto one of the ends, no double lies between them, and hi is the least one
    // that reaches `metres`.
    if (mid <= lo || mid >= hi) return hi;
    (vl::haversine_m(0, 0, mid, 0) < metres ? lo : hi) = mid;
  }
}

TEST(NearestRoadPoint, IsTheFirstNearestSegmentInRoadThenSegmentOrder) {
  // A road with fewer than two points has no segment and so cannot be an answer, however close its
  // point is.
  const std::vector<Road> none = {road("single", {{0, 0}}), road("empty", {})};
  EXPECT_FALSE(vl::nearest_road_point({}, 0, 0));
  EXPECT_FALSE(vl::nearest_road_point(none, 0, 0));

  // Two roads mirrored about the position: exactly the same distance.
  const std::vector<Road> roads = {
      road("one point", {{0.001, 0.0}}),
      road("west", {{-0.001, -0.0001}, {0.001, -0.0001}}),
      road("east", {{-0.001, 0.0001}, {0.001, 0.0001}}),
  };
  const auto best = vl::nearest_road_point(roads, 0, 0);
  ASSERT_TRUE(best);
  // The result holds the address of the road in the caller's vector, so it is valid only as long
  // as that vector is left alone. East is just as near but comes later, and a later road must be
  // strictly nearer to win.
  EXPECT_EQ(best->road, &roads[1]);
  EXPECT_NEAR(best->lat, 0.0, 1e-15);
  EXPECT_NEAR(best->lon, -0.0001, 1e-12);
  EXPECT_NEAR(best->distance_m, 11.12, 0.01);

  // Within a road, the same distance twice keeps the earlier segment.
  const std::vector<Road> loop = {
      road("loop", {{0.001, -0.0001}, {-0.001, -0.0001}, {-0.001, 0.0001}, {0.001, 0.0001}})};
  const auto first = vl::nearest_road_point(loop, 0, 0);
  ASSERT_TRUE(first);
  // The expected distance comes from the third segment, which proves the tie exact; the longitude
  // below then shows that the first segment was the one kept.
  EXPECT_EQ(first->distance_m,
            vl::project_onto_segment({0, 0}, loop[0].points[2], loop[0].points[3]).distance_m);
  EXPECT_NEAR(first->lon, -0.0001, 1e-12);

  // A later, strictly nearer road wins.
  const std::vector<Road> nearer = {roads[2], road("near", {{-0.001, 0.00005}, {0.001, 0.00005}})};
  EXPECT_EQ(vl::nearest_road_point(nearer, 0, 0)->road, &nearer[1]);
}

TEST(RoadSegmentsNearHeading, TakeTheNearestSegmentAlongTheHeadingWithin25Metres) {
  const double at_25 = latitude_at_exactly(25.0);
  // The bisection promises only at least 25 m, so the boundary case below means something only if
  // the distance is exactly 25.
  ASSERT_EQ(vl::haversine_m(0, 0, at_25, 0), 25.0);
  // North-south segments east of the position have the bearing exactly 0 or 180.
  auto north_south = [](double lon) { return road("ns", {{-0.01, lon}, {0.01, lon}}); };
  // East-west segments at a given latitude north of the position.
  auto east_west = [](double lat) { return road("ew", {{lat, -0.01}, {lat, 0.01}}); };
  struct Case {
    const char* what;
    Road road;
    double heading;
    bool qualifies;
  };
  // Both limits are inclusive: 25 m and 45 degrees. A road has no direction of its own, so bearing
  // and heading are compared modulo 180, and heading 180 fits a segment drawn northwards. A NaN
  // heading satisfies no comparison and finds nothing.
  const Case cases[] = {
      {"exactly 25 m", east_west(at_25), 90.0, true},
      {"just beyond 25 m", east_west(latitude_at_exactly(25.000001)), 90.0, false},
      {"against the heading", north_south(0.0001), 180.0, true},
      {"exactly 45 degrees off", north_south(0.0001), 45.0, true},
      {"45.000001 degrees off", north_south(0.0001), 45.000001, false},
      {"perpendicular", north_south(0.0001), 90.0, false},
      {"heading not a number", north_south(0.0001), std::nan(""), false},
  };
  for (const Case& c : cases) {
    const std::vector<Road> roads = {c.road};
    EXPECT_EQ(vl::road_segments_near_heading(std::span<const Road>(roads), {0, 0}, c.heading).has_value(),
              c.qualifies)
        << c.what;
  }

  // The perpendicular road is only about 1.1 m away, but its direction rules it out before
  // distance counts. The last two roads tie at 11.12 m and the earlier one wins.
  const std::vector<Road> roads = {road("far", {{-0.01, 0.0002}, {0.01, 0.0002}}),
                                   road("perpendicular and near", {{0.00001, -0.01}, {0.00001, 0.01}}),
                                   road("near", {{-0.01, 0.0001}, {0.01, 0.0001}}),
                                   road("near too", {{-0.01, -0.0001}, {0.01, -0.0001}})};
  const auto best = vl::road_segments_near_heading(std::span<const Road>(roads), {0, 0}, 0.0);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->road, &roads[2]);
  EXPECT_NEAR(best->distance_m, 11.12, 0.01);
  // The overload for a list of pointers returns the pointed-to road itself. With the two near
  // roads left out, "far" at about 22 m is still within 25 m and is found.
  const std::vector<const Road*> chosen = {&roads[0], &roads[1]};
  EXPECT_EQ(vl::road_segments_near_heading(std::span<const Road* const>(chosen), {0, 0}, 0.0)->road,
            &roads[0]);
}

// The scans pass over segments that are surely too far; measuring every
// segment instead must give the very same answer, bit for bit.
TEST(NearestQueries, PassingOverFarSegmentsNeverChangesTheAnswer) {
  // The spans are full widths: the draws run from -0.5 to 0.5, so 0.02 degrees around 47.6 means
  // 47.59 to 47.61.
  struct Region {
    const char* what;
    Point center;
    double lat_span, lon_span;
  };
  const Region regions[] = {
      {"a town", {47.6, -122.33}, 0.02, 0.03}, {"tight streets", {47.6, -122.33}, 0.0005, 0.0005},
      {"near the pole", {84.9, 10}, 0.2, 20},  {"across the 180th meridian", {0, 179.99}, 0.05, 0.05},
      {"the whole world", {0, 0}, 170, 360},
  };
  // The fixed seed repeats the same layouts on each run with a given standard library. Another
  // library may turn the same engine output into other doubles, so nothing below may depend on
  // particular draws.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  auto around = [&](const Region& r) {
    // Braces evaluate left to right, so the latitude takes its draw before the longitude; a call
    // with parentheses would leave that order open.
    return Point{std::clamp(r.center.lat + unit(rng) * r.lat_span, -85.0, 85.0),
                 vl::wrap_longitude(r.center.lon + unit(rng) * r.lon_span)};
  };
  for (const Region& region : regions) {
    std::vector<Road> roads;
    for (int r = 0; r < 300; ++r) {
      std::vector<Point> pts;
      // Roads get one to five points; every fifth has just one and so no segment.
      for (int i = 0; i < 1 + r % 5; ++i) pts.push_back(around(region));
      // This hits roads 5, 102, 199 and 296. Road 5 has a single point, while the others put a NaN
      // into their first segment, which must not spoil the search.
      if (r % 97 == 5) pts[0].lat = std::nan("");
      roads.push_back(road("r" + std::to_string(r), pts));
    }
    for (int q = 0; q < 40; ++q) {
      const Point at = around(region);
      // Reference: every segment measured, the first strictly nearest kept.
      std::optional<vl::NearestRoadPoint> want;
      std::optional<vl::RoadNearHeading> want_heading;
      // Headings run up to 39 * 37 = 1443, so values beyond a full turn are covered too.
      const double heading = q * 37.0;
      for (const Road& rd : roads) {
        for (std::size_t i = 1; i < rd.points.size(); ++i) {
          const auto p = vl::project_onto_segment(at, rd.points[i - 1], rd.points[i]);
          // The first segment is taken even if its distance is NaN; distance_less then lets any
          // number replace it.
          if (!want || vl::distance_less(p.distance_m, want->distance_m))
            want = {{&rd, p.lat, p.lon, p.distance_m}};
          // fmod keeps the sign of its first argument, hence the shift into 0 to 180. With bearing
          // 10 and heading 37 the difference is -27, which becomes 153, and the smaller of 153 and
          // 27 gives the true angle of 27.
          double e = std::fmod(vl::initial_bearing(rd.points[i - 1], rd.points[i]) - heading, 180.0);
          if (e < 0) e += 180.0;
          if (p.distance_m <= 25.0 && std::min(e, 180.0 - e) <= 45.0 &&
              (!want_heading || vl::distance_less(p.distance_m, want_heading->distance_m))) {
            want_heading = {{&rd, p.distance_m}};
          }
        }
      }
      const auto got = vl::nearest_road_point(roads, at.lat, at.lon);
      ASSERT_EQ(got.has_value(), want.has_value()) << region.what;
      EXPECT_EQ(got->road, want->road) << region.what << " query " << q;
      // Comparing bits also tells -0.0 from 0.0, and lets a NaN match the same NaN, neither of
      // which == would do.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got->distance_m),
                std::bit_cast<std::uint64_t>(want->distance_m));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got->lat), std::bit_cast<std::uint64_t>(want->lat));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got->lon), std::bit_cast<std::uint64_t>(want->lon));

      // Close to a road, so that the heading search finds something too.
      const Point near_road{want->lat + 1e-5, want->lon};
      // The position moved about 1.1 m north, so the reference is computed anew from all segments
      // with the same heading; the earlier want_heading does not apply to it.
      std::optional<vl::RoadNearHeading> want_near;
      for (const Road& rd : roads) {
        for (std::size_t i = 1; i < rd.points.size(); ++i) {
          const auto p = vl::project_onto_segment(near_road, rd.points[i - 1], rd.points[i]);
          double e = std::fmod(vl::initial_bearing(rd.points[i - 1], rd.points[i]) - heading, 180.0);
          if (e < 0) e += 180.0;
          if (p.distance_m <= 25.0 && std::min(e, 180.0 - e) <= 45.0 &&
              (!want_near || vl::distance_less(p.distance_m, want_near->distance_m))) {
            want_near = {{&rd, p.distance_m}};
          }
        }
      }
      // Both positions go through the same check, one often far from all roads and one close to a
      // road, so finding nothing and finding a road are both held against the reference.
      for (const auto& [position, expected] :
           {std::pair{at, want_heading}, std::pair{near_road, want_near}}) {
        const auto heading_got =
            vl::road_segments_near_heading(std::span<const Road>(roads), position, heading);
        ASSERT_EQ(heading_got.has_value(), expected.has_value()) << region.what;
        if (expected) {
          EXPECT_EQ(heading_got->road, expected->road);
          EXPECT_EQ(heading_got->distance_m, expected->distance_m);
        }
      }

      // Steps through the roads by sevens. When q is a multiple of 5 the index is too, and that
      // road has a single point and is skipped: q = 5 gives road 35.
      const Road& line = roads[static_cast<std::size_t>(q) * 7 % roads.size() + 0];
      if (line.points.size() >= 2) {
        double want_line = 0;
        for (std::size_t i = 1; i < line.points.size(); ++i) {
          const double d = vl::project_onto_segment(at, line.points[i - 1], line.points[i]).distance_m;
          // The first segment must set the value, since the initial 0 would otherwise beat every
          // real distance.
          if (i == 1 || vl::distance_less(d, want_line)) want_line = d;
        }
        EXPECT_EQ(std::bit_cast<std::uint64_t>(vl::distance_to_polyline_m(line.points, at)),
                  std::bit_cast<std::uint64_t>(want_line));
      }
    }
  }
}

// The limited query must be the unlimited one cut at the limit, bit for bit,
// on layouts where a box test could go wrong.
TEST(NearestRoadPointWithin, IsTheNearestRoadPointWhenStrictlyWithinTheLimitAndNoneOtherwise) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  // Lays out `streets` lines each way, 0.0009 degrees or about 100 m of latitude apart. Every
  // crossing is a vertex of both a street and an avenue, so ties between roads arise and the road
  // order matters.
  auto grid = [](Point origin, int streets, double block_deg) {
    std::vector<Road> roads;
    for (int a = 0; a < streets; ++a) {
      std::vector<Point> east_west, north_south;
      for (int b = 0; b < streets; ++b) {
        east_west.push_back({origin.lat + a * block_deg, vl::wrap_longitude(origin.lon + b * block_deg)});
        north_south.push_back({origin.lat + b * block_deg, vl::wrap_longitude(origin.lon + a * block_deg)});
      }
      roads.push_back(road("street", east_west));
      roads.push_back(road("avenue", north_south));
    }
    return roads;
  };
  // Random polylines, and lines whose far-apart ends straddle a point near
  // the centre so that only their middle comes close.
  auto scattered = [&](Point center, double lat_span, double lon_span, double lat_limit) {
    std::vector<Road> roads;
    auto around = [&] {
      return Point{std::clamp(center.lat + unit(rng) * lat_span, -lat_limit, lat_limit),
                   vl::wrap_longitude(center.lon + unit(rng) * lon_span)};
    };
    for (int r = 0; r < 200; ++r) {
      std::vector<Point> pts;
      for (int i = 0; i < 1 + r % 5; ++i) pts.push_back(around());
      // NaN goes into a latitude here and into a longitude on the next line, always in the first
      // point, so that a box built from a road's points meets both.
      if (r % 97 == 5) pts[0].lat = std::nan("");
      if (r % 89 == 7) pts[0].lon = std::nan("");
      roads.push_back(road("r" + std::to_string(r), pts));
    }
    return roads;
  };
  auto long_lines = [&](Point center, double reach_deg) {
    std::vector<Road> roads;
    for (int r = 0; r < 200; ++r) {
      const Point mid{center.lat + unit(rng) * 0.004, center.lon + unit(rng) * 0.004};
      const double angle = unit(rng) * 2 * 3.141592653589793;
      // The factor runs from 0.05 to 1.05. Near the pole, with a reach of 0.2 degrees, the highest
      // end is 89.5 + 0.002 + 0.21 = 89.712, so no clamping is needed.
      const double reach = reach_deg * (0.55 + unit(rng));
      const Point a{mid.lat + std::cos(angle) * reach, vl::wrap_longitude(mid.lon + std::sin(angle) * reach)};
      const Point b{mid.lat - std::cos(angle) * reach, vl::wrap_longitude(mid.lon - std::sin(angle) * reach)};
      // Two lines in three are a single segment from a to b with no vertex near the centre: a test
      // that looked only at end points would miss them. The rest also have mid as a vertex.
      roads.push_back(road("line", r % 3 ? std::vector<Point>{a, b} : std::vector<Point>{a, mid, b}));
    }
    return roads;
  };
  struct Layout {
    const char* what;
    std::vector<Road> roads;
    Point center;
    // lat_span and lon_span spread the query positions about the center, apart from the spans the
    // roads were built with; lat_limit clamps the positions and may exceed 90.
    double lat_span, lon_span, lat_limit;
  };
  const Layout layouts[] = {
      {"a street grid", grid({47.59, -122.34}, 24, 0.0009), {47.6, -122.33}, 0.03, 0.03, 85},
      {"a grid across the 180th meridian", grid({-0.01, 179.99}, 24, 0.0009), {0, 180}, 0.03, 0.03, 85},
      {"lines across the 180th meridian", long_lines({10, 180}, 0.05), {10, 180}, 0.005, 0.005, 85},
      {"long lines passing close", long_lines({47.6, -122.33}, 0.3), {47.6, -122.33}, 0.005, 0.005, 85},
      {"long lines near the pole", long_lines({89.5, 40}, 0.2), {89.5, 40}, 0.005, 0.005, 90},
      {"around the north pole", scattered({89.9, 0}, 0.4, 360, 90), {89.9, 0}, 0.4, 360, 90},
      {"around the south pole", scattered({-89.9, 0}, 0.4, 360, 90), {-89.9, 0}, 0.4, 360, 90},
      {"points past the pole, as a bad file may hold",
       scattered({90.2, 0}, 0.4, 360, 90.45),
       {90.2, 0},
       0.4,
       360,
       90.45},
      {"at the edge of the pole band", scattered({88.9, 30}, 0.2, 3, 90), {88.9, 30}, 0.2, 3, 90},
      {"the whole world", scattered({0, 0}, 180, 360, 90), {0, 0}, 180, 360, 90},
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Layout& layout : layouts) {
    int hits = 0;
    for (int q = 0; q < 300; ++q) {
      Point at{
          std::clamp(layout.center.lat + unit(rng) * layout.lat_span, -layout.lat_limit, layout.lat_limit),
          vl::wrap_longitude(layout.center.lon + unit(rng) * layout.lon_span)};
      // Even queries fall anywhere in the layout, odd ones beside a road's vertex.
      if (q % 2) {
        // Within some tens of metres of a road point, to be inside the limits.
        const Road& near = layout.roads[static_cast<std::size_t>(q) * 31 % layout.roads.size()];
        if (near.points.empty()) continue;
        const Point& p = near.points[static_cast<std::size_t>(q) % near.points.size()];
        at = {std::clamp(p.lat + unit(rng) * 0.001, -layout.lat_limit, layout.lat_limit),
              vl::wrap_longitude(p.lon + unit(rng) * 0.001)};
      }
      // A position past the pole is folded back over it: the same place.
      if (at.lat > 90) at = {180 - at.lat, vl::wrap_longitude(at.lon + 180)};
      const auto all = vl::nearest_road_point(layout.roads, at.lat, at.lon);
      const double d = all ? all->distance_m : 1.0;
      // The limit is strict: d itself must find nothing, and the next double above it must find
      // the road. Infinity has to match the unlimited query for any finite distance, while zero, a
      // negative limit and NaN find nothing.
      for (const double limit :
           {1.0, 25.0, 60.0, 1000.0, 1e5, d, std::nextafter(d, inf), inf, 0.0, -1.0, std::nan("")}) {
        const auto got = vl::nearest_road_point_within(layout.roads, at.lat, at.lon, limit);
        // A NaN distance or limit makes this comparison false, so no road is expected then.
        const bool within = all && all->distance_m < limit;
        ASSERT_EQ(got.has_value(), within) << layout.what << " query " << q << " limit " << limit;
        if (!within) continue;
        ++hits;
        EXPECT_EQ(got->road, all->road) << layout.what << " query " << q;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got->lat), std::bit_cast<std::uint64_t>(all->lat));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got->lon), std::bit_cast<std::uint64_t>(all->lon));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got->distance_m),
                  std::bit_cast<std::uint64_t>(all->distance_m));
      }
    }
    // Both answers must occur, or the layout shows nothing.
    EXPECT_GT(hits, 300) << layout.what;
  }
  EXPECT_FALSE(vl::nearest_road_point_within(std::span<const vl::Road>{}, 0, 0, 60));
}

TEST(PlacesByDistance, OrdersByExactDistanceKeepingTiesAndPuttingNaNLast) {
  Area area;
  EXPECT_TRUE(vl::places_by_distance(area, 0, 0).empty());
  area.places = {place("a", "cafe", {0, 0.0001})};
  EXPECT_EQ(vl::places_by_distance(area, 0, 0), std::vector<std::size_t>{0});

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double m = 1.0 / 111194.92664455873;  // about one metre of latitude
  // All distances are from (0, 0). Whole metres would make 10.4 and 10.2 equal and keep their list
  // order; the exact distances put index 3 before index 1.
  area.places = {
      place("nan", "cafe", {nan, 0}),     place("10.4 m", "cafe", {10.4 * m, 0}),
      place("tie 1", "cafe", {0, 5 * m}), place("10.2 m", "cafe", {10.2 * m, 0}),
      place("-nan", "cafe", {-nan, 0}),   place("tie 2", "cafe", {0, -5 * m}),
      place("tie 3", "cafe", {0, 5 * m}),
  };
  // The three places 5 m away keep their list order 2, 5, 6, whether they lie east or west. The
  // NaNs come last, also in list order, without regard to their sign.
  EXPECT_EQ(vl::places_by_distance(area, 0, 0), (std::vector<std::size_t>{2, 5, 6, 3, 1, 0, 4}));
}

// The keyed sort of the place lists against a stable sort by distance_less,
// on both sides of the size where it stops comparing, with ties, both zeros,
// infinities, negative numbers and NaN of either sign, and with values all
// alike in their high or their low bits, which some passes then skip.
TEST(SortKeyedIndices, OrdersAsAStableSortByDistance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, nan, -nan, inf, -inf, -3.5, 5e-324, 1.0, 2.0, 1e300};
  std::mt19937_64 rnd(41);
  for (std::size_t n : {0, 1, 2, 7, 511, 512, 513, 4000}) {
    for (int values = 0; values < 4; ++values) {
      std::vector<double> d(n);
      for (double& v : d) {
        switch (values) {
          case 0:  // distances, a few of them special
            // About one value in ten is special; the others are drawn from 5000 steps of 0.37, so
            // the larger sizes also hold repeats.
            v = rnd() % 10 == 0 ? specials[rnd() % std::size(specials)]
                                : static_cast<double>(rnd() % 5000) * 0.37;
            break;
          case 1:  // many ties
            v = static_cast<double>(rnd() % 5);
            break;
          case 2:  // one exponent, the low bits apart
            // Doubles near 1000 are 2^-43 apart, so steps of 2^-40 are stored exactly and stay
            // distinct. All 4096 steps together span under 4e-9, which leaves the high bits the
            // same.
            v = 1000.0 + std::ldexp(static_cast<double>(rnd() % 4096), -40);
            break;
          default:  // any bits at all
            v = std::bit_cast<double>(rnd());
        }
      }
      std::vector<vl::KeyedIndex> items;
      // Items are added in index order, so equal keys must come out with rising indices to match
      // the stable sort. distance_order_key therefore has to rank all NaNs alike, as distance_less
      // does.
      for (std::size_t i = 0; i < n; ++i) items.push_back({vl::distance_order_key(d[i]), i});
      vl::sort_keyed_indices(items);
      std::vector<std::size_t> expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = i;
      std::stable_sort(expected.begin(), expected.end(),
                       [&](std::size_t a, std::size_t b) { return vl::distance_less(d[a], d[b]); });
      std::vector<std::size_t> got;
      for (const vl::KeyedIndex& item : items) got.push_back(item.index);
      EXPECT_EQ(got, expected) << n << " " << values;
    }
  }
}

TEST(AreaCovers, TrustsTheRadiusLessThirtyMetresForValidPositions) {
  Area area;
  area.center = {0, 0};
  const double at_400 = latitude_at_exactly(400.0);
  ASSERT_EQ(vl::haversine_m(0, 0, at_400, 0), 400.0);
  area.radius = 430.0;
  // The margin of 30 m leaves exactly 400 m, and a position at exactly that distance is still
  // covered.
  ASSERT_EQ(area.radius - 30.0, 400.0);
  EXPECT_TRUE(vl::area_covers(area, at_400, 0));
  EXPECT_FALSE(vl::area_covers(area, latitude_at_exactly(400.001), 0));
  // 3e7 m is more than half the way round the earth, so distance can no longer refuse anything.
  // What remains is the validity check: latitude 85 and longitude 180 are accepted, 85.0001 and
  // NaN are not.
  area.radius = 3e7;
  EXPECT_FALSE(vl::area_covers(area, 85.0001, 0));
  EXPECT_FALSE(vl::area_covers(area, 0, std::nan("")));
  EXPECT_TRUE(vl::area_covers(area, 85.0, 180.0));
}

TEST(FilterNearbyPlace, KeepsNamedPlacesWithinReachAndAheadWithin45Degrees) {
  const double m = 1.0 / 111194.92664455873;
  Area area;
  area.center = {0, 0};
  area.radius = 1000.0;
  // Place 0 is the reference that passes. The next four stand at the same distance and are dropped
  // for their name or kind alone, the last two differ only in distance.
  area.places = {
      place("Cafe Roma", "cafe", {100 * m, 0}),                    // 0
      place("Cafe", "cafe", {100 * m, 0}),                         // 1: no name of its own
      place("CAFE", "cafe", {100 * m, 0}),                         // 2: ASCII case is ignored
      place("Zebra", "crossing", {100 * m, 0}),                    // 3
      place("12 High Street", "address", {100 * m, 0}),            // 4
      place("Far", "cafe", {latitude_at_exactly(799.99), 0}),      // 5
      place("Too far", "cafe", {latitude_at_exactly(800.01), 0}),  // 6
  };
  // The area's radius is 1000 m, yet 800.01 m is too far: the reach is the smaller of 800 m and
  // the radius.
  const bool around[] = {true, false, false, false, false, true, false};
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    EXPECT_EQ(vl::filter_nearby_place(area, 0, 0, 0, false, i), around[i]) << area.places[i].name;
  }

  // With a smaller radius, the radius is the limit, inclusive.
  const double d = vl::haversine_m(0, 0, 100 * m, 0);
  area.radius = d;
  EXPECT_TRUE(vl::filter_nearby_place(area, 0, 0, 0, false, 0));
  // One double less than the distance is enough to drop the place.
  area.radius = std::nextafter(d, 0.0);
  EXPECT_FALSE(vl::filter_nearby_place(area, 0, 0, 0, false, 0));
  // A NaN radius sets no limit, and the 800 m one still holds: 799.99 m passes and 800.01 m does
  // not.
  area.radius = std::nan("");
  EXPECT_TRUE(vl::filter_nearby_place(area, 0, 0, 0, false, 5));
  EXPECT_FALSE(vl::filter_nearby_place(area, 0, 0, 0, false, 6));
}

TEST(FilterNearbyPlace, AheadOfMeTakesRelativeBearingsWithin45DegreesEitherSide) {
  // Places 100 m away from the equator origin at exact bearings.
  auto at_bearing = [](double degrees) {
    const double r = degrees * vl::kDegToRad;
    // A bearing counts clockwise from north, so its cosine goes to latitude and its sine to
    // longitude. At the equator a degree is equally long both ways, and 0.0009 degrees are about
    // 100 m.
    return Point{0.0009 * std::cos(r), 0.0009 * std::sin(r)};
  };
  struct Case {
    double bearing;
    bool ahead;
  };
  // The heading is 350, so the sector runs from 305 through north to 35. Bearing 20 is 30 degrees
  // off although the plain difference is 330. Unlike the road search, the opposite direction does
  // not count: 170 is behind.
  const Case cases[] = {{20, true},     {305.01, true}, {304.99, false}, {34.99, true},
                        {35.01, false}, {350, true},    {170, false}};
  for (const Case& c : cases) {
    Area area;
    area.radius = 1000;
    area.places = {place("Spot", "bench", at_bearing(c.bearing))};
    EXPECT_EQ(vl::filter_nearby_place(area, 0, 0, 350, true, 0), c.ahead) << c.bearing;
  }
}

TEST(IsNotablePlace, NeedsAReferenceAndANotableGroupOrKind) {
  struct Case {
    Place place;
    bool notable;
  };
  auto with = [](std::string kind, std::string group, std::string wikipedia, std::string wikidata,
                 std::string description) {
    Place p = place("X", std::move(kind), {0, 0});
    p.group = std::move(group);
    p.wikipedia = std::move(wikipedia);
    p.wikidata = std::move(wikidata);
    p.description = std::move(description);
    return p;
  };
  // A description, a wikipedia or a wikidata entry serves as the reference, and any one will do.
  // Then the group must be notable, like Sights or Outdoors, or the kind, like park or
  // marketplace, matched with its exact case. Crossings and addresses are refused even with a
  // notable group and a reference.
  const Case cases[] = {
      {with("park", "", "", "", "A green"), true},
      {with("Park", "Other places", "", "", "A green"), false},
      {with("crossing", "Sights", "en:X", "", ""), false},
      {with("address", "Sights", "en:X", "", ""), false},
      {with("museum", "Sights", "", "", ""), false},
      {with("cafe", "Sights", "", "Q1", ""), true},
      {with("cafe", "Outdoors", "en:X", "", ""), true},
      {with("cafe", "", "en:X", "", ""), false},
      {with("marketplace", "", "", "Q2", ""), true},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::is_notable_place(c.place), c.notable) << c.place.kind;
}

}  // namespace
