/*
 * Pins down when the program asks its worker for more map around the walker, and for which point.
 * A test typically puts a walker into a fixture, calls check_map_coverage with the fixture's clock
 * and then reads both the queued request and the bookkeeping in state.requests. A sent request
 * sets a pending flag and the time of asking, and these hold back later checks, so the order of
 * calls within one fixture matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/session.hpp"
#include "explore/moving.hpp"
#include "explore_fixture.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::Fixture;
using testing::offset;
using testing::test_area;

const Point kCentre{47.6, -122.33};

// Reading sent() also empties it, so call this once per expected request. No request, several
// requests or one of another kind give nullopt.
std::optional<request::LoadCoverage> only_coverage_request(Fixture& f) {
  std::vector<WorkerRequest> sent = f.sent();
  if (sent.size() != 1 || !std::holds_alternative<request::LoadCoverage>(sent[0])) return std::nullopt;
  return std::get<request::LoadCoverage>(sent[0]);
}

TEST(PointAhead, LiesThreeHundredFiftyMetresAlongTheHeadingWithTheLongitudeWrapped) {
  struct Case {
    Point from;
    double heading;
  } cases[] = {
      {{47.6, -122.33}, 0.0}, {{47.6, -122.33}, 90.0}, {{-33.9, 151.2}, 225.0}, {{10.0, 179.999}, 90.0}};
  for (const Case& c : cases) {
    const Point p = point_ahead_350m(c.from.lat, c.from.lon, c.heading);
    EXPECT_NEAR(haversine_m(c.from, p), 350.0, 1e-6) << c.heading;
    EXPECT_NEAR(initial_bearing(c.from, p), c.heading, 1e-3);
    // At latitude 10, 350 m east of longitude 179.999 is about 0.0032 degrees on, or 180.0022,
    // which has to come back as about -179.9978. The value 180 itself is outside the range.
    EXPECT_TRUE(p.lon >= -180.0 && p.lon < 180.0);
  }
  EXPECT_EQ(point_ahead_350m(0.0, 0.0, 0.0).lon, 0.0);
}

TEST(CheckMapCoverage, AsksAtTheTriggerDistanceFromTheCentreForEachMapSource) {
  struct Case {
    bool google;
    bool driving;
    double radius;
    double trigger_m;
  } cases[] = {{false, false, 800, 350}, {true, false, 2000, 550}, {true, true, 2000, 1500}};
  for (const Case& c : cases) {
    Fixture f;
    // One metre inside the trigger. The silent check must leave no time of asking behind, or the
    // second check, at the same clock reading, would be held back by the ten second spacing.
    f.place(test_area(kCentre, c.radius), offset(kCentre, c.trigger_m - 1, 0));
    f.state.settings.google_mode = c.google;
    if (c.driving) f.state.drive.car.emplace();
    check_map_coverage(f.state, false, f.now());
    EXPECT_TRUE(f.sent().empty()) << c.trigger_m;
    EXPECT_FALSE(f.state.requests.map_request_pending);
    const Point edge = offset(kCentre, c.trigger_m + 0.01, 0);
    f.state.walk.lat = edge.lat;
    check_map_coverage(f.state, false, f.now());
    const auto request = only_coverage_request(f);
    ASSERT_TRUE(request) << c.trigger_m;
    const Point ahead = point_ahead_350m(edge.lat, edge.lon, 0.0);
    EXPECT_EQ(request->point.lat, ahead.lat);
    EXPECT_EQ(request->point.lon, ahead.lon);
    EXPECT_TRUE(f.state.requests.map_request_pending);
    EXPECT_EQ(f.state.requests.last_map_request, f.now());
  }
}

TEST(CheckMapCoverage, OutsideTheCoveredPartAsksAroundThePositionItself) {
  Fixture f;
  const Point outside = offset(kCentre, 771, 0);
  f.place(test_area(), outside);
  f.state.requests.area_generation = 7;
  check_map_coverage(f.state, false, f.now());
  const auto request = only_coverage_request(f);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->point.lat, outside.lat);
  EXPECT_EQ(request->area_generation, 7u);
}

TEST(CheckMapCoverage, WithoutAMapOfTheSourceItAsksForThePositionItself) {
  Area google_made = ui::google_placeholder_area(kCentre);
  google_made.name = "Current position";
  google_made.places.push_back({"Cafe", "cafe", "", offset(kCentre, 40, 0), "Food and drink", "", "", ""});
  struct Case {
    const char* what;
    Area area;
    bool google;
    bool forced;
    bool in_flight;
    bool asks;
  };
  const Case cases[] = {
      {"the OpenStreetMap stand-in, at once", ui::osm_placeholder_area(kCentre), false, false, false, true},
      {"the OpenStreetMap stand-in waits for the load in flight", ui::osm_placeholder_area(kCentre), false,
       false, true, false},
      {"R does not wait", ui::osm_placeholder_area(kCentre), false, true, true, true},
      {"a Google-made map outside Google mode, at once", google_made, false, false, false, true},
      {"the Google stand-in asks Google only near its edge", ui::google_placeholder_area(kCentre), true,
       false, false, false},
      {"R on the Google stand-in", ui::google_placeholder_area(kCentre), true, true, false, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Twenty metres from the centre is far inside the trigger distances, so a request here does
    // not come from nearing the edge. Heading 90 puts the point ahead to the east, where the
    // equality below would fail for it.
    f.place(c.area, offset(kCentre, 20, 0), 90.0);
    f.state.settings.google_mode = c.google;
    f.state.requests.in_flight = c.in_flight;
    check_map_coverage(f.state, c.forced, f.now());
    const auto request = only_coverage_request(f);
    ASSERT_EQ(request.has_value(), c.asks) << c.what;
    if (!request) continue;
    EXPECT_EQ(request->point, offset(kCentre, 20, 0)) << c.what << ": not the point ahead";
  }
}

TEST(CheckMapCoverage, SpacesRequestsTenSecondsAndSixtyAfterAFailure) {
  struct Case {
    bool failed;
    std::chrono::seconds wait;
    bool sent;
  } cases[] = {{false, 9s, false}, {false, 10s, true}, {true, 59s, false}, {true, 60s, true}};
  for (const Case& c : cases) {
    Fixture f;
    // 400 m is past the 350 m trigger, so time alone decides whether a request goes out.
    f.place(test_area(), offset(kCentre, 400, 0));
    f.state.requests.last_map_request = f.now();
    f.state.requests.map_download_failed = c.failed;
    // The wait is inclusive: 9 s is too short and 10 s is enough, and after a failure 59 s is too
    // short and 60 s is enough.
    f.clock.advance(c.wait);
    check_map_coverage(f.state, false, f.now());
    EXPECT_EQ(f.sent().size(), c.sent ? 1u : 0u) << c.failed << c.wait.count();
  }
}

TEST(CheckMapCoverage, ForcedIgnoresDistanceAndTimeButNotTheDemoOrAPendingRequest) {
  Fixture f;
  f.place(test_area(), kCentre);
  f.state.requests.last_map_request = f.now();
  check_map_coverage(f.state, true, f.now());
  EXPECT_EQ(f.sent().size(), 1u);
  // The first request is still pending, and the read above emptied sent(), so an empty list means
  // that nothing new was queued.
  check_map_coverage(f.state, true, f.now());
  EXPECT_TRUE(f.sent().empty());

  Fixture demo;
  demo.place(demo_area(), offset(kCentre, 900, 0));
  check_map_coverage(demo.state, true, demo.now());
  check_map_coverage(demo.state, false, demo.now());
  EXPECT_TRUE(demo.sent().empty());
  EXPECT_TRUE(demo.said().empty());
}

TEST(CheckMapCoverage, AClosedChannelDropsTheRequestAndTriesAgainNextTime) {
  Fixture f;
  f.place(test_area(), offset(kCentre, 400, 0));
  // Closes the channel, so the send fails. If the attempt still set the pending flag or the time,
  // the next check would be held back by a request that never went out.
  f.requests.reset();
  check_map_coverage(f.state, false, f.now());
  EXPECT_FALSE(f.state.requests.map_request_pending);
  EXPECT_FALSE(f.state.requests.last_map_request);
}

TEST(CheckMapCoverage, AMoveNearTheEdgeAsksByItself) {
  Fixture f;
  f.place(test_area(), kCentre);
  const Point edge = offset(kCentre, 360, 0);
  // The test never calls the check itself: move_to does. With heading 90 the point ahead differs
  // from the edge in longitude, which is why longitude is compared.
  move_to(f.state, edge.lat, edge.lon, 90.0);
  const auto request = only_coverage_request(f);
  ASSERT_TRUE(request);
  const Point ahead = point_ahead_350m(edge.lat, edge.lon, 90.0);
  EXPECT_EQ(request->point.lon, ahead.lon);
}

}  // namespace
}  // namespace vl::explore
