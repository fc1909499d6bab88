// The words of the drive and the choices behind them, at the edges of their
// windows: instructions, places beside the road, traffic reports ahead, the
// live-traffic flow and the address passed.

#include "explore/drive_speech.hpp"

#include <gtest/gtest.h>

#include "common/failure_text.hpp"
#include "explore_fixture.hpp"
#include "map/geodesy.hpp"

namespace vl::explore {
namespace {

using testing::offset;
using testing::place_at;

// At 52 degrees north a degree of longitude spans only about 0.62 of a degree of latitude, which
// is why the fixture's offset divides east metres by the cosine of the latitude.
constexpr Point kStart{52.0, 5.0};

// A straight road 5 km due north; along a meridian the offsets of the
// fixture measure exactly what the route measures.
Route north_route() {
  // The arrival instruction sits at 5000 m, the full length of the two-point line, so instruction
  // distances and offsets from kStart share one scale.
  auto route = build_route("Town", offset(kStart, 5000, 0), {kStart, offset(kStart, 5000, 0)},
                           {{0.0, "Head north", 0.0}, {5000.0, "Arrive", 0.0}});
  EXPECT_TRUE(route.ok()) << route.error();
  return *route;
}

// A place is refused when its name is empty, when its kind is crossing or address, when its name
// merely repeats its kind, or when its key is already in the announced set.
TEST(ShouldAnnouncePoi, SkipsNamelessCrossingsAddressesTheirKindsAndRepeats) {
  const Place cafe = place_at("Corner Cafe", "cafe", kStart);
  // The set holds keys, not names. Keys keep five decimals of a degree, about 1.1 m of latitude,
  // so the mill at 100 m has latitude 52.00090 and the one at 101 m has 52.00091, just enough to
  // tell them apart.
  const AnnouncedSet announced = {poi_key(place_at("Old Mill", "mill", offset(kStart, 100, 0)))};
  struct Case {
    Place place;
    bool announce;
  };
  // The comparison of name and kind ignores case but takes the whole name: "PARKING" of kind
  // parking is refused, while "Parkings" passes.
  const Case cases[] = {
      {cafe, true},
      {place_at("", "cafe", kStart), false},
      {place_at("Main and First", "crossing", kStart), false},
      {place_at("12 Main Street", "address", kStart), false},
      {place_at("Cafe", "cafe", kStart), false},
      {place_at("PARKING", "parking", kStart), false},
      {place_at("Parkings", "parking", kStart), true},
      {place_at("Old Mill", "mill", offset(kStart, 100, 0)), false},
      // Another place of the same name elsewhere is another key.
      {place_at("Old Mill", "mill", offset(kStart, 101, 0)), true},
  };
  for (const Case& c : cases) EXPECT_EQ(should_announce_poi(announced, c.place), c.announce) << c.place.name;
  EXPECT_EQ(poi_key(cafe), "Corner Cafe:52.00000:5.00000");
}

// The window ahead is seven seconds of travel, held between 75 m and 240 m, and a place may lie at
// most 75 m to the side. Among the places left the smallest distance along the road wins, then the
// smallest sideways offset, then the earlier index.
TEST(NextPoiAhead, TheNearestAheadWithinSevenSecondsAndSeventyFiveMetres) {
  const Route route = north_route();
  const double travelled = 1000.0;
  // A negative first value lies behind the car. The second value is the sideways offset, with west
  // negative.
  auto ahead = [&](double along, double east) { return offset(kStart, travelled + along, east); };
  const std::vector<Place> places = {
      place_at("Behind", "shop", ahead(-5, 0)),          // 0
      place_at("Too far off", "shop", ahead(40, 76)),    // 1
      place_at("Far", "shop", ahead(160, 0)),            // 2
      place_at("Near, off", "shop", ahead(60, 50)),      // 3
      place_at("Near, closer", "shop", ahead(60, -20)),  // 4
      place_at("Near, twin", "shop", ahead(60, -20)),    // 5: where 4 is, later
  };
  // At 20 km/h the window is its 75 m minimum: "Far" lies outside it.
  auto got = next_poi_ahead(places, route, travelled, 20.0, {});
  // Twenty km/h gives only 39 m in seven seconds, so the 75 m minimum applies. Three places share
  // 60 m along: index 4 beats 3 with 20 m to the side against 50, and beats 5 by coming first.
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 4u);
  // All three near places must be marked, because the twin differs in name and so has its own key.
  // What remains is behind, 76 m to the side, or 160 m ahead.
  const AnnouncedSet near_done = {poi_key(places[3]), poi_key(places[4]), poi_key(places[5])};
  EXPECT_FALSE(next_poi_ahead(places, route, travelled, 20.0, near_done));
  // 90 km/h looks 175 m ahead.
  got = next_poi_ahead(places, route, travelled, 90.0, near_done);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 2u);
  // The window never passes 240 m.
  const std::vector<Place> beyond = {place_at("Beyond", "shop", ahead(241, 0))};
  // At 200 km/h seven seconds would reach 389 m, so it is the upper limit that keeps out a place
  // at 241 m.
  EXPECT_FALSE(next_poi_ahead(beyond, route, travelled, 200.0, {}));
  const std::vector<Place> edge = {place_at("Edge", "shop", ahead(239.9, 0))};
  EXPECT_TRUE(next_poi_ahead(edge, route, travelled, 200.0, {}));
}

TEST(DriveWords, ContinuationDelayAndInstructionTexts) {
  // The prefix is matched with its capital letter and only at the start, and the result is empty
  // when it is absent. A caller can thus tell a plain street line from a corner description.
  EXPECT_EQ(strip_on_prefix("On Mill Lane"), "Mill Lane");
  EXPECT_FALSE(strip_on_prefix("At corner of A and B"));
  EXPECT_FALSE(strip_on_prefix("on Mill Lane"));
  EXPECT_EQ(continuation_text(continue_on_text("Mill Lane"), 1640.0),
            "Continue on Mill Lane for about 1.6 kilometres.");
  EXPECT_EQ(continuation_text(continue_along_route_text(), 600.0),
            "Continue along the route for about 0.6 kilometres.");

  // The argument is in seconds and part of a minute counts as a whole one: 61 s becomes 2 minutes,
  // while exactly 60 stays at 1 and takes the singular. The leading space lets the sentence be
  // appended straight to a report.
  EXPECT_EQ(format_minutes(61), " Reported delay about 2 minutes.");
  EXPECT_EQ(format_minutes(60), " Reported delay about 1 minute.");
  EXPECT_EQ(format_minutes(120), " Reported delay about 2 minutes.");
  EXPECT_EQ(format_minutes(121), " Reported delay about 3 minutes.");

  // Only a leading whole word "Turn" or "Continue" changes its form. Other instructions just gain
  // a full stop, and "Turnpike" shows that matching the first letters is not enough.
  EXPECT_EQ(turn_now_text("Turn left onto Mill Lane"), "Turning left onto Mill Lane.");
  EXPECT_EQ(turn_now_text("Continue straight onto A1"), "Continuing straight onto A1.");
  EXPECT_EQ(turn_now_text("Keep right"), "Keep right.");
  EXPECT_EQ(turn_now_text("Turnpike ahead"), "Turnpike ahead.");

  // The distance is rounded to tens with halves going up, so 245 gives 250, 84.9 gives 80 and 85
  // gives 90. The first letter is lowered only if it is ASCII; the two-byte capital in the last
  // case must come through unchanged.
  EXPECT_EQ(advance_notice_text(300.0, "Turn left onto Mill Lane"),
            "In 300 metres, turn left onto Mill Lane.");
  EXPECT_EQ(advance_notice_text(245.0, "Turn right"), "In 250 metres, turn right.");
  EXPECT_EQ(advance_notice_text(84.9, "Take the exit"), "In 80 metres, take the exit.");
  EXPECT_EQ(advance_notice_text(85.0, "\xc3\x89xit"), "In 90 metres, \xc3\x89xit.");
}

TEST(DriveWords, TheAdvanceWindowIsTwelveSecondsBetweenEightyAndFiveHundredMetres) {
  // 90 km/h is 25 m/s, and twelve seconds of that make 300 m.
  EXPECT_DOUBLE_EQ(advance_window_m(90.0), 300.0);
  // Below 25 km/h the speed counts as 25: 83.3 m.
  EXPECT_DOUBLE_EQ(advance_window_m(20.0), 12.0 * 25.0 / 3.6);
  // A standing car gets the same window as a slow one, not an empty one.
  EXPECT_DOUBLE_EQ(advance_window_m(0.0), 12.0 * 25.0 / 3.6);
  // Twelve seconds at 200 km/h would be 667 m, cut to 500.
  EXPECT_DOUBLE_EQ(advance_window_m(200.0), 500.0);
}

// An incident counts by its nearest point that is still ahead, at most 2000 m along the route and
// 45 m to the side. Incidents whose id has been announced are passed over.
TEST(NearestIncidentAhead, OnTheRouteWithinTwoKilometres) {
  const Route route = north_route();
  const double travelled = 1000.0;
  auto ahead = [&](double along, double east) { return offset(kStart, travelled + along, east); };
  auto incident = [](std::string id, std::vector<Point> points) {
    return TrafficIncident{std::nullopt, std::move(id), "Jam", std::move(points)};
  };
  struct Case {
    const char* name;
    std::vector<TrafficIncident> incidents;
    AnnouncedSet announced;
    std::optional<std::size_t> index;
    // Rows that expect no incident leave this at zero, since the loop moves on before comparing
    // it.
    double along = 0.0;
  };
  // In the row with two incidents, "b" wins through its middle point at 700 m, against 900 m for
  // "a". Its point 50 m behind the car neither wins nor rules the incident out.
  const Case cases[] = {
      {"2000 m ahead", {incident("a", {ahead(2000, 0)})}, {}, 0, travelled + 2000},
      {"2001 m ahead", {incident("a", {ahead(2001, 0)})}, {}, std::nullopt},
      {"45 m off", {incident("a", {ahead(500, 45)})}, {}, 0, travelled + 500},
      {"46 m off", {incident("a", {ahead(500, 46)})}, {}, std::nullopt},
      {"behind", {incident("a", {ahead(-1, 0)})}, {}, std::nullopt},
      {"already announced", {incident("a", {ahead(500, 0)})}, {"a"}, std::nullopt},
      {"the nearest point counts",
       {incident("a", {ahead(900, 0)}), incident("b", {ahead(1500, 0), ahead(700, 0), ahead(-50, 0)})},
       {},
       1,
       travelled + 700},
      {"the earlier on a tie",
       {incident("a", {ahead(300, 0)}), incident("b", {ahead(300, 0)})},
       {},
       0,
       travelled + 300},
  };
  for (const Case& c : cases) {
    auto got = nearest_incident_ahead(c.incidents, route, travelled, c.announced);
    // This has to be an ASSERT: after it, got and the expected index are either both present or
    // both empty, so the dereferences below are valid.
    ASSERT_EQ(got.has_value(), c.index.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->index, *c.index) << c.name;
    EXPECT_NEAR(got->along_m, c.along, 1e-6) << c.name;
  }
}

TEST(IncidentReportText, DistanceDescriptionAndADelayFromAMinute) {
  // The dots that end the description are dropped before the sentence gets its own full stop, so
  // the listener hears one sentence end.
  TrafficIncident jam{std::nullopt, "a", "Stationary traffic...", {kStart}};
  // 1250 m is exactly halfway between two tenths of a kilometre and is spoken as 1.2, not 1.3.
  EXPECT_EQ(incident_report_text(jam, 1250.0),
            "Traffic report about 1.2 kilometres ahead: Stationary traffic.");
  jam.delay_s = 61;
  EXPECT_EQ(incident_report_text(jam, 2000.0),
            "Traffic report about 2.0 kilometres ahead: Stationary traffic. Reported delay about 2 minutes.");
  // Under a minute the delay is left out altogether; rounding up as format_minutes does would have
  // turned 59 s into a whole minute.
  jam.delay_s = 59;
  EXPECT_EQ(incident_report_text(jam, 0.0), "Traffic report about 0.0 kilometres ahead: Stationary traffic.");
}

// A segment is slow when its speed is below 80 per cent of free flow and its confidence is at
// least 0.4. The cap follows each slow segment, but speech depends on the previous segment too, so
// that the driver is not told the same thing at every reply.
TEST(FlowOutcome, SlowCapsAndSpeaksOnceUntilItClearsOrDropsBy15) {
  auto segment = [](double current, double free_flow, double confidence, bool closure = false) {
    return TrafficFlowSegment{{}, current, free_flow, confidence, closure};
  };
  const std::string slow_30 =
      "Live traffic is slow here: about 30 kilometres per hour, versus 50 in free flow.";
  struct Case {
    const char* name;
    // The segment held from the previous reply, or nothing if there was none.
    std::optional<TrafficFlowSegment> kept;
    TrafficFlowSegment segment;
    std::optional<double> cap;
    std::optional<std::string> speech;
  };
  // A drop from 36 to 20 is 16 km/h and is spoken again; from 35 it is exactly 15 and stays
  // silent. A kept segment with confidence 0.3 was never slow, so the next slow one counts as the
  // first. At 2.4 km/h the cap is raised to 5 although the words say 2. A closure comes before
  // slowness: it sets no cap and has its own text.
  const Case cases[] = {
      {"slow, first time", std::nullopt, segment(30, 50, 0.9), 30.0, slow_30},
      {"slow after a free segment", segment(48, 50, 0.9), segment(30, 50, 0.9), 30.0, slow_30},
      {"slow after a slow one without confidence", segment(20, 50, 0.3), segment(30, 50, 0.9), 30.0, slow_30},
      {"10 km/h slower again", segment(30, 50, 0.9), segment(20, 50, 0.9), 20.0, std::nullopt},
      {"15 km/h slower again", segment(35, 50, 0.9), segment(20, 50, 0.9), 20.0, std::nullopt},
      {"16 km/h slower again", segment(36, 50, 0.9), segment(20, 50, 0.9), 20.0,
       "Live traffic is slow here: about 20 kilometres per hour, versus 50 in free flow."},
      {"faster but still slow", segment(20, 50, 0.9), segment(30, 50, 0.9), 30.0, std::nullopt},
      {"at walking pace the cap is 5", std::nullopt, segment(2.4, 50, 0.4), 5.0,
       "Live traffic is slow here: about 2 kilometres per hour, versus 50 in free flow."},
      {"exactly 80 per cent is not slow", segment(30, 50, 0.9), segment(40, 50, 0.9), std::nullopt,
       std::string(kTrafficClearedText)},
      {"confidence below 0.4 is not slow", segment(30, 50, 0.9), segment(10, 50, 0.39), std::nullopt,
       std::string(kTrafficClearedText)},
      {"free flow stays quiet", std::nullopt, segment(50, 50, 1), std::nullopt, std::nullopt},
      {"closure", segment(30, 50, 0.9), segment(0, 50, 1, true), std::nullopt, std::string(kRoadClosureText)},
  };
  for (const Case& c : cases) {
    FlowOutcome got = flow_outcome(c.kept, c.segment);
    EXPECT_EQ(got.closure, c.segment.road_closure) << c.name;
    EXPECT_EQ(got.speed_cap, c.cap) << c.name;
    EXPECT_EQ(got.speech, c.speech) << c.name;
  }
}

TEST(TrafficFailureTexts, KeepTheirFrameAroundALongFailure) {
  EXPECT_EQ(flow_failure_text("TomTom traffic returned HTTP 403"),
            "Live traffic unavailable: TomTom traffic returned HTTP 403. Continuing with mapped or estimated "
            "speed.");
  EXPECT_EQ(incidents_failure_text("TomTom incidents request failed"),
            "Traffic incidents unavailable: TomTom incidents request failed. The virtual drive continues.");
  // A failure longer than the limit is shortened inside the frame, so the closing sentence that
  // says the drive goes on is still spoken whole.
  const std::string long_failure(2000, 'x');
  const std::string flow = flow_failure_text(long_failure);
  EXPECT_LE(character_count(flow), kFailureTextLimit);
  EXPECT_TRUE(flow.ends_with(". Continuing with mapped or estimated speed."));
  EXPECT_LE(character_count(incidents_failure_text(long_failure)), kFailureTextLimit);
}

TEST(DriveAddressText, MappedAddressThenLookedUpAddressThenTheStreet) {
  // This area's only road, Long Road, runs through its centre, so the street line is available at
  // each point tested inside it.
  Area area = testing::test_area(kStart);
  const Point p = kStart;
  AddressContext lookup;
  lookup.house = "7";
  lookup.street = "High Street";
  lookup.city = "Utrecht";
  lookup.address_point = offset(p, 30, 0);
  // The looked-up address point within 40 m.
  EXPECT_EQ(drive_address_text(area, p, lookup), "Near 7 High Street, Utrecht.");
  // A mapped address point within 40 m wins; beyond 40 m it does not count.
  area.places.push_back(place_at("12 Long Road", "address", offset(p, 0, 39.9)));
  // The house and street come from the mapped place, but the city still comes from the lookup.
  EXPECT_EQ(drive_address_text(area, p, lookup), "Near 12 Long Road, Utrecht.");
  area.places.back().point = offset(p, 0, 40.5);
  EXPECT_EQ(drive_address_text(area, p, lookup), "Near 7 High Street, Utrecht.");
  // Without a house number: the street line; a city already named adds nothing.
  lookup.house.clear();
  // The street line uses the mapped road under the car, not the looked-up High Street.
  EXPECT_EQ(drive_address_text(area, p, lookup), "On Long Road, Utrecht.");
  lookup.city = "Long";
  // "Long" already occurs in "Long Road", so the city is left out.
  EXPECT_EQ(drive_address_text(area, p, lookup), "On Long Road.");
  lookup.address_point = offset(p, 41, 0);
  lookup.house = "7";
  // The house number is back, but its address point is now 41 m away, so the text stays with the
  // street.
  EXPECT_EQ(drive_address_text(area, p, lookup), "On Long Road.");
  // Outside the covered part of the area, or at an invalid point: nothing.
  EXPECT_FALSE(drive_address_text(area, offset(p, 771, 0), AddressContext{}));
  EXPECT_TRUE(drive_address_text(area, offset(p, 769, 0), AddressContext{}));
  EXPECT_FALSE(drive_address_text(area, {95.0, 5.0}, AddressContext{}));
}

}  // namespace
}  // namespace vl::explore
