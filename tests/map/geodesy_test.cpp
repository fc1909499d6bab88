/*
 * Checks the spherical geometry that the map queries build on: distance, bearing, the ordering of
 * distances, projection onto a segment and distance to a polyline. The functions lean on each
 * other, since a projection reports the haversine distance to the point it found and a polyline
 * takes the least of its segments' projections. The last test fixes exact bits for a chain of
 * these results, so even a reordering of the arithmetic can fail it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "map/geodesy.hpp"

namespace {

using vl::Point;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Haversine, MeasuresKnownGreatCircleDistances) {
  struct Case {
    Point a, b;
    double metres, tolerance;
  };
  // One degree of latitude is 111194.93 m, so 90 degrees of the equator are 10007543 m. The first
  // case has tolerance 0: equal points must give exactly zero. The last spans 0.0002 degrees
  // across the 180th meridian and must not go the long way round.
  const Case cases[] = {
      {{47.6, -122.33}, {47.6, -122.33}, 0.0, 0.0}, {{0, 0}, {1, 0}, 111194.93, 0.01},
      {{0, 0}, {0, 90}, 10007543.0, 1.0},           {{0, 0}, {0, 180}, 20015087.0, 1.0},
      {{0, 179.9999}, {0, -179.9999}, 22.24, 0.01},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(vl::haversine_m(c.a, c.b), c.metres, c.tolerance) << c.a.lat << "," << c.a.lon;
  }
  EXPECT_TRUE(std::isnan(vl::haversine_m(kNaN, 0, 1, 1)));
}

TEST(InitialBearing, IsClockwiseFromNorthAndNeverReaches360) {
  struct Case {
    Point from, to;
    double degrees;
  };
  const Case cases[] = {
      {{10, 10}, {10, 10}, 0.0},
      {{0, 0}, {0, 1}, 90.0},
      {{0, 0}, {0, -1}, 270.0},
      {{0, 0}, {-1, 0}, 180.0},
      {{0, 0}, {1, 0}, 0.0},
      // A hair west of north: the remainder plus 360 rounds to exactly 360, which reads 0.
      {{0, 0}, {1, -1e-17}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::initial_bearing(c.from, c.to), c.degrees) << c.to.lat << "," << c.to.lon;
  }
  // This bearing is about 5.7e-8 degrees west of north. Doubles just below 360 are about 5.7e-14
  // apart, so the result can stay below 360 instead of rounding up to it.
  const double just_west = vl::initial_bearing({0, 0}, {1, -1e-9});
  EXPECT_LT(just_west, 360.0);
  EXPECT_GT(just_west, 359.9999);
}

TEST(DistanceOrder, NaNNeverWinsAndOtherwiseFollowsTheTotalOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double negative_nan = -kNaN;
  struct Case {
    double a, b;
    bool less;
  };
  // Unlike the built-in <, this order puts -0.0 before 0.0 and every number, even infinity, before
  // NaN. NaNs of either sign are equivalent, which keeps it a valid ordering for the standard
  // sorts.
  const Case cases[] = {
      {1.0, 2.0, true},
      {2.0, 1.0, false},
      {1.0, 1.0, false},
      {-0.0, 0.0, true},
      {0.0, -0.0, false},
      {inf, kNaN, true},
      {kNaN, 0.0, false},
      {negative_nan, 0.0, false},
      {0.0, negative_nan, true},
      {kNaN, negative_nan, false},
      {negative_nan, kNaN, false},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::distance_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(ProjectOntoSegment, FindsTheNearestPointOfTheSegment) {
  struct Case {
    const char* what;
    Point position, a, b;
    Point expected;
  };
  // The second position lies 0.003 degrees along a segment 0.002 long, a fraction of 1.5 that must
  // be held at 1; the third gives -0.5, held at 0. Coincident ends have no length to divide by and
  // yield the start.
  const Case cases[] = {
      {"beside the middle: the perpendicular foot",
       {47.6, -122.3299},
       {47.599, -122.33},
       {47.601, -122.33},
       {47.6, -122.33}},
      {"beyond the end: the end",
       {47.602, -122.3299},
       {47.599, -122.33},
       {47.601, -122.33},
       {47.601, -122.33}},
      {"before the start: the start",
       {47.598, -122.3301},
       {47.599, -122.33},
       {47.601, -122.33},
       {47.599, -122.33}},
      {"coincident points: the start", {47.6, -122.3}, {47.61, -122.31}, {47.61, -122.31}, {47.61, -122.31}},
  };
  for (const Case& c : cases) {
    const vl::SegmentProjection p = vl::project_onto_segment(c.position, c.a, c.b);
    EXPECT_NEAR(p.lat, c.expected.lat, 1e-12) << c.what;
    EXPECT_NEAR(p.lon, c.expected.lon, 1e-12) << c.what;
    // Exact equality: the distance is measured to the returned, already rounded point, not taken
    // from the flat projection.
    EXPECT_EQ(p.distance_m, vl::haversine_m(c.position.lat, c.position.lon, p.lat, p.lon)) << c.what;
  }
}

TEST(ProjectOntoSegment, ASegmentAcrossThe180thMeridianStaysShortAndInRange) {
  const vl::SegmentProjection p =
      vl::project_onto_segment({0.0001, 179.99995}, {0, 179.9999}, {0, -179.9999});
  // The segment is 0.0002 degrees wide and this position stands a quarter of the way along it. The
  // next stands at three quarters, where the longitude passes 180 and has to be wrapped back to
  // -179.99995.
  EXPECT_NEAR(p.lat, 0.0, 1e-12);
  EXPECT_NEAR(p.lon, 179.99995, 1e-9);
  EXPECT_NEAR(p.distance_m, 11.12, 0.01);
  const vl::SegmentProjection across =
      vl::project_onto_segment({0.0001, -179.99995}, {0, 179.9999}, {0, -179.9999});
  EXPECT_GE(across.lon, -180.0);
  EXPECT_LE(across.lon, 180.0);
  EXPECT_NEAR(across.lon, -179.99995, 1e-9);
}

TEST(DistanceToPolyline, TakesTheLeastOverAllSegments) {
  const std::vector<Point> line = {{47.60, -122.34}, {47.60, -122.33}, {47.61, -122.33}};
  const Point position{47.605, -122.3301};
  // The position is 0.0001 degrees west of the second segment, about 7.5 m, and some 556 m north
  // of the first.
  EXPECT_EQ(vl::distance_to_polyline_m(line, position),
            vl::project_onto_segment(position, line[1], line[2]).distance_m);
  EXPECT_NEAR(vl::distance_to_polyline_m(line, position), 7.5, 0.1);
}

// The Windows build must compute the very same bits as the Linux build.
TEST(Geodesy, GivesTheSameBitsOnEveryBuild) {
  const Point from{47.6012345, -122.3298765};
  const Point to{47.5876543, -122.3412345};
  const vl::SegmentProjection p = vl::project_onto_segment(from, {47.5999, -122.3307}, {47.6021, -122.3281});
  struct Case {
    const char* what;
    double value;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {"haversine", vl::haversine_m(from, to), 0x409b16b7fde2c4a3},
      {"bearing", vl::initial_bearing(from, to), 0x406a2db39a778d0e},
      {"projected lat", p.lat, 0x4047cced22e962ff},
      {"projected lon", p.lon, 0xc05e95152507e842},
      {"projected distance", p.distance_m, 0x404618654b32b65c},
      {"quarter of the equator", vl::haversine_m({0, 0}, {0, 90}), 0x4163167eecbc8011},
  };
  // Comparing bits leaves no room for a last-digit difference, such as another math library's sine
  // or a fused multiply-add could cause.
  for (const Case& c : cases)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value), c.bits) << c.what << " " << c.value;
}

}  // namespace
