// The drive's speech stages at the edges of their spacing rules, and what
// the traffic and drive-address replies change during a drive.

#include <gtest/gtest.h>

#include "drive_fixture.hpp"
#include "explore/drive_announcements.hpp"
#include "explore/drive_speech.hpp"
#include "navigation/following.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::built_route;
using testing::DriveFixture;
using testing::north_route;
using testing::offset;
using testing::place_at;
using testing::route_points;
using testing::test_area;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};
// The start lies 1500 m south of the centre, and offset takes metres north, then metres east. A
// car 1500 m along a route that starts here is therefore at the corner, which is why the tests
// write positions as 1500 minus or plus something.
const Point kStart = offset(kCentre, -1500.0, 0.0);

// The test area with Mill Lane leaving Long Road eastward at the centre.
Area town() {
  Area area = test_area(kCentre, 3000.0);
  Road lane;
  lane.name = "Mill Lane";
  lane.nodes = {2, 4};
  // The lane runs 1500 m east while turn_route follows it for only 1400 m, so the arrival at 2900
  // m still has street under it.
  lane.points = {kCentre, offset(kCentre, 0, 1500)};
  area.roads.push_back(lane);
  return area;
}

// North up Long Road, right into Mill Lane at the centre, 1500 m on.
Route turn_route() {
  // Each leg is a length and a bearing. The maneuver distances must match the running sum of the
  // legs: the turn at 1500, the arrival at 1500 + 1400 = 2900.
  return built_route(route_points(kStart, {{1500, 0}, {1400, 90}}), {{0, "Head north on Long Road", 0},
                                                                     {1500, "Turn right onto Mill Lane", 90},
                                                                     {2900, "Arrive at Park", 90}});
}

// Drives the speech stages by hand. A test puts the car somewhere with at(), moves the clock or
// the stored times itself, and reads what that one pass said with speak(). No driving step runs in
// between, so distances and times are exactly those the test sets.
struct Drive : DriveFixture {
  explicit Drive(Route route = turn_route()) {
    place(town(), kStart);
    // start_rolling also throws away what beginning the drive said and sent, so the first speak()
    // returns only texts of the stages under test.
    start_rolling(std::move(route));
  }
  // Valid only while a drive is on; the optional car is not checked here.
  DriveState& drive() { return *state.drive.car; }
  // The car `travelled_m` along, at `speed_kmh`, where the route puts it.
  void at(double travelled_m, double speed_kmh = 50.0) {
    drive().travelled_m = travelled_m;
    drive().speed_kmh = speed_kmh;
    // Distance along the route and the walker's position must move together, because instructions
    // are judged by travelled metres and streets and places by position.
    const RoutePose pose = point_at_distance(drive().route, travelled_m);
    state.walk.lat = pose.lat;
    state.walk.lon = pose.lon;
    state.walk.heading = pose.bearing;
  }
  Strings speak() {
    // Runs the speech stages alone, without the rest of the tick. said() hands over the new texts
    // and empties the list, so a text shows up in one speak() only.
    run_drive_speech_stages(state, now());
    return said();
  }
};

TEST(DriveInstruction, TheAdvanceNoticeOnceInItsWindowThenTheTurnWithinSixMetres) {
  Drive f;
  // 90 km/h: the window reaches 300 m ahead.
  f.at(1500 - 300.1, 90);
  EXPECT_EQ(f.speak(), Strings{});
  // 90 km/h is 25 m/s, so 300 m is 12 seconds of driving. A tenth of a metre earlier the stage is
  // still silent.
  f.at(1500 - 300, 90);
  EXPECT_EQ(f.speak(), Strings{"In 300 metres, turn right onto Mill Lane."});
  EXPECT_EQ(f.drive().last_route_speech_at, f.now());
  EXPECT_EQ(f.drive().travelled_at_last_speech, 1200.0);
  f.clock.advance(5s);
  f.at(1500 - 100, 90);
  EXPECT_EQ(f.speak(), Strings{});
  f.at(1500 - 6.1, 90);
  EXPECT_EQ(f.speak(), Strings{});
  f.at(1500 - 6, 90);
  EXPECT_EQ(f.speak(), Strings{"Turning right onto Mill Lane."});
  // Speaking the turn moves on to the arrival, index 2, and clears the notice flag so that the
  // following instruction can have its own advance notice.
  EXPECT_EQ(f.drive().next_instruction_index, 2u);
  EXPECT_FALSE(f.drive().advance_given);
  // The arrival is left to the drive's completion.
  f.at(2899, 30);
  EXPECT_EQ(f.speak(), Strings{});
}

TEST(DriveInstruction, SlowCarsHearTheNoticeAt80MetresAndAPassedTurnIsStillSpoken) {
  Drive f;
  // At 20 km/h the speed counts as 25: 83.3 m.
  f.at(1500 - 83.4, 20);
  EXPECT_EQ(f.speak(), Strings{});
  // 25 km/h is 6.944 m/s, and 12 seconds of that is 83.33 m, so 83.3 is inside and 83.4 outside.
  // The spoken distance is rounded to tens, giving 80.
  f.at(1500 - 83.3, 20);
  EXPECT_EQ(f.speak(), Strings{"In 80 metres, turn right onto Mill Lane."});
  // One tick past the maneuver: the turn is spoken all the same.
  f.at(1500 + 20, 20);
  EXPECT_EQ(f.speak(), Strings{"Turning right onto Mill Lane."});
}

TEST(DriveInstruction, ARoundaboutIsAnnouncedOnceAheadAndOnceAtTheTurn) {
  // The roundabout's exit step, 30 m on, carries the entry's words.
  const std::string enter = "At the roundabout, take exit 2 onto Mill Lane";
  Drive f(built_route(route_points(kStart, {{1500, 0}, {1400, 90}}),
                      {{0, "Head north on Long Road", 0},
                       {1500, enter, 0, ManeuverKind::roundabout},
                       {1530, enter, 90, ManeuverKind::roundabout_exit},
                       {2000, "Turn left onto Church Street", 0},
                       {2900, "Arrive at Park", 90}}));
  Strings heard;
  // Starting at 1000 leaves 500 m to the roundabout, below the 600 m that a "Continue" text needs,
  // so none mixes in. Steps of 5 m cannot jump over the 6 m window of a turn: the entry is spoken
  // at 1495.
  for (double travelled = 1000; travelled < 2100; travelled += 5) {
    f.at(travelled, 50);
    f.clock.advance(1s);
    for (std::string& text : f.speak()) heard.push_back(std::move(text));
  }
  // At 50 km/h the window is 166.7 m, so the notice comes at 1335 with 165 m left, spoken as 170.
  // The exit step's equal words are not heard again, and entering Mill Lane stays silent because
  // it follows the corner text by less than 15 seconds.
  EXPECT_EQ(
      heard,
      (Strings{"In 170 metres, at the roundabout, take exit 2 onto Mill Lane.",
               "At corner of Long Road and Mill Lane.", "At the roundabout, take exit 2 onto Mill Lane.",
               "In 170 metres, turn left onto Church Street.", "Turning left onto Church Street."}));
}

TEST(DriveInstruction, NothingWithin3MetresOfTheRoutesEnd) {
  Drive f(built_route(route_points(kStart, {{1000, 0}}),
                      {{0, "Head north", 0}, {997.5, "Turn left", 0}, {1000, "Arrive at Park", 0}}));
  // The car is 2.5 m before the turn, near enough to speak it, and 5 m from the end. It is the
  // turn's own position, 2.5 m before the end, that keeps it silent.
  f.at(995, 30);
  EXPECT_EQ(f.speak(), Strings{});
}

TEST(DriveContinuation, After45SilentSecondsAndAt400MetresDrivenWithAtLeast600Ahead) {
  Drive f(north_route(kStart, 4000));
  // The next instruction is the arrival, 4000 m along.
  f.at(2400);
  f.drive().last_route_speech_at = f.now() - 44'900ms;
  EXPECT_EQ(f.speak(), Strings{});
  f.drive().last_route_speech_at = f.now() - 45s;
  // The time is now long enough, but only 2400 - 2001 = 399 m have been driven since the last
  // speech. Both conditions must hold.
  f.drive().travelled_at_last_speech = 2001;
  EXPECT_EQ(f.speak(), Strings{});
  f.drive().travelled_at_last_speech = 2000;
  EXPECT_EQ(f.speak(), Strings{"Continue on Long Road for about 1.6 kilometres."});
  EXPECT_EQ(f.drive().last_route_speech_at, f.now());
  EXPECT_EQ(f.drive().travelled_at_last_speech, 2400.0);

  f.clock.advance(45s);
  // Here 4000 - 3401 = 599 m remain, one metre too few, although the time and the 1000 m driven
  // since 2400 would allow the text.
  f.at(3401);
  EXPECT_EQ(f.speak(), Strings{});
  f.at(3400);
  EXPECT_EQ(f.speak(), Strings{"Continue on Long Road for about 0.6 kilometres."});

  // Without a street under the car.
  f.clock.advance(45s);
  f.state.area.roads.clear();
  f.at(1000);
  // The car was put back from 3400 to 1000, so the last speech has to be moved behind it or the
  // driven distance would be negative.
  f.drive().travelled_at_last_speech = 0;
  EXPECT_EQ(f.speak(), Strings{"Continue along the route for about 3.0 kilometres."});
}

TEST(DriveStreet, AChangeWithin15SecondsOfTheLastIsNeverSpokenLater) {
  Drive f;
  // With the notice marked as given and the car still 10 m from the turn, the instruction stage
  // has nothing to say, and a street text would be the only one possible.
  f.drive().advance_given = true;
  // At the corner 14.9 s after the start: remembered, not spoken.
  f.clock.advance(14'900ms);
  f.at(1500 - 10);
  EXPECT_EQ(f.speak(), Strings{});
  EXPECT_EQ(f.drive().last_street_key, "corner:47.60000:-122.33000:Long Road|Mill Lane");
  // Now 24.9 s after the start, the spacing no longer forbids speech. The corner equals the
  // remembered key, though, so it is no change and stays unsaid.
  f.clock.advance(10s);
  EXPECT_EQ(f.speak(), Strings{});
  // Into Mill Lane 15 s after the last street announcement.
  f.drive().last_street_at = f.now() - 15s;
  // Skips the turn, which would otherwise be spoken as a passed maneuver in this pass and silence
  // the street.
  f.drive().next_instruction_index = 2;
  f.at(1500 + 100);
  EXPECT_EQ(f.speak(), Strings{"On Mill Lane."});
  EXPECT_EQ(f.drive().last_on_street_at, f.now());
  EXPECT_EQ(f.drive().last_route_speech_at, f.now());
  // Out of the covered area the key is forgotten.
  f.at(2899);
  // The car is about 1400 m east of the centre, so shrinking the radius to 100 m leaves it outside
  // without moving it.
  f.state.area.radius = 100;
  EXPECT_EQ(f.speak(), Strings{});
  EXPECT_FALSE(f.drive().last_street_key);
}

TEST(DriveStreet, AStreetChangeInATickWithAnInstructionIsRememberedUnspoken) {
  Drive f;
  // 20 seconds satisfy the street spacing, so only the instruction in the same pass can be what
  // keeps the corner unsaid.
  f.clock.advance(20s);
  f.at(1500 - 5);
  EXPECT_EQ(f.speak(), Strings{"Turning right onto Mill Lane."});
  EXPECT_EQ(f.drive().last_street_key, "corner:47.60000:-122.33000:Long Road|Mill Lane");
}

TEST(DriveQueuedAddress, SpokenFiveSecondsAfterRouteSpeechInAQuietTick) {
  Drive f;
  f.clock.advance(1s);
  f.at(100);
  f.state.drive.pending_speech = "Near 12 Long Road, Utrecht.";
  f.state.drive.pending_speech_at = {f.state.walk.lat, f.state.walk.lon};
  f.drive().last_route_speech_at = f.now() - 4'900ms;
  EXPECT_EQ(f.speak(), Strings{});
  f.drive().last_route_speech_at = f.now() - 5s;
  EXPECT_EQ(f.speak(), Strings{"Near 12 Long Road, Utrecht."});
  EXPECT_FALSE(f.state.drive.pending_speech);
  EXPECT_EQ(f.drive().last_route_speech_at, f.now());
  // A "Near" text names an address, so it counts as route speech but does not hold back the places
  // stage.
  EXPECT_NE(f.drive().last_on_street_at, f.now());

  // A street text also counts as a street announcement for the places.
  f.clock.advance(5s);
  f.state.drive.pending_speech = "On Long Road, Utrecht.";
  EXPECT_EQ(f.speak(), Strings{"On Long Road, Utrecht."});
  EXPECT_EQ(f.drive().last_on_street_at, f.now());

  // Never in a tick that spoke already.
  f.clock.advance(5s);
  f.state.drive.pending_speech = "Near 14 Long Road.";
  f.at(1500 - 300, 90);
  EXPECT_EQ(f.speak(), Strings{"In 300 metres, turn right onto Mill Lane."});
  // The notice took this tick, and the queued text is kept rather than dropped.
  EXPECT_EQ(f.state.drive.pending_speech, "Near 14 Long Road.");
}

TEST(DriveIncidents, EachReportedOnceAtLeast15SecondsApartWithItsSource) {
  Drive f(north_route(kStart, 4000));
  f.at(500);
  // With the car at 500 m, the incidents lie 1900, 1000 and 2001 m ahead; the last is just past
  // the 2000 m limit. The nearest goes first whatever the list order. The second point of "near",
  // 60 m beside the route, does not count, or the report would say 0.7 kilometres. 125 seconds is
  // 2.08 minutes, rounded up to 3.
  f.state.drive.traffic_incidents = {
      TrafficIncident{std::nullopt, "far", "Road works.", {offset(kStart, 2400, 10)}},
      TrafficIncident{
          125, "near", "Stationary traffic", {offset(kStart, 1500, -30), offset(kStart, 1200, 60)}},
      TrafficIncident{std::nullopt, "beyond", "Closed", {offset(kStart, 2501, 0)}},
  };
  EXPECT_EQ(f.speak(),
            (Strings{"Traffic report about 1.0 kilometres ahead: Stationary traffic. Reported delay "
                     "about 3 minutes.",
                     std::string(kIncidentSourceLine)}));
  f.clock.advance(14'900ms);
  EXPECT_EQ(f.speak(), Strings{});
  f.clock.advance(100ms);
  EXPECT_EQ(f.speak(), (Strings{"Traffic report about 1.9 kilometres ahead: Road works.",
                                std::string(kIncidentSourceLine)}));
  f.clock.advance(15s);
  EXPECT_EQ(f.speak(), Strings{});
  EXPECT_EQ(f.drive().announced_incidents, (AnnouncedSet{"near", "far"}));
}

TEST(DrivePlaces, AtLeast8SecondsApartAnd2Point5SecondsAfterAStreet) {
  Drive f(north_route(kStart, 4000));
  // From 500 m the library is 60 m ahead and 40 m right, about 34 degrees, so 1 o'clock. The cafe
  // is 90 m ahead and 40 m left, about 336 degrees, so 11 o'clock.
  f.state.area.places = {place_at("Town Library", "library", offset(kStart, 560, 40)),
                         place_at("Corner Cafe", "cafe", offset(kStart, 590, -40))};
  f.state.area.places[0].wikipedia = "en:Town Library";
  f.at(500);
  // The start counts as a street announcement.
  f.drive().last_on_street_at = f.now() - 2'400ms;
  EXPECT_EQ(f.speak(), Strings{});
  f.drive().last_on_street_at = f.now() - 2'500ms;
  EXPECT_EQ(f.speak(), Strings{"Near Town Library, 1 o'clock."});
  ASSERT_EQ(f.audio->cues.size(), 1u);
  // A notable place is described too, in OpenStreetMap mode.
  auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* describe = std::get_if<request::DescribePlace>(&sent[0]);
  ASSERT_NE(describe, nullptr);
  EXPECT_EQ(describe->place.name, "Town Library");
  EXPECT_TRUE(describe->automatic);

  f.clock.advance(7'900ms);
  EXPECT_EQ(f.speak(), Strings{});
  f.clock.advance(100ms);
  f.state.speech.muted = true;
  EXPECT_EQ(f.speak(), Strings{"Near Corner Cafe, 11 o'clock."});
  EXPECT_EQ(f.audio->cues.size(), 1u);  // muted: no cue
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(f.drive().announced_places,
            (AnnouncedSet{poi_key(f.state.area.places[0]), poi_key(f.state.area.places[1])}));
}

TEST(DrivePlaces, NoDescriptionInGoogleModeOrWithin30Seconds) {
  Drive f(north_route(kStart, 4000));
  f.state.area.places = {place_at("Town Library", "library", offset(kStart, 580, 20)),
                         place_at("City Museum", "museum", offset(kStart, 590, 20))};
  for (Place& p : f.state.area.places) p.wikidata = "Q1";
  f.at(500);
  f.drive().last_on_street_at = f.now() - 10s;
  f.drive().last_description_at = f.now() - 29'900ms;
  EXPECT_EQ(f.speak(), Strings{"Near Town Library, 12 o'clock."});
  EXPECT_TRUE(f.sent().empty());
  f.clock.advance(8s);
  // The last description is 37.9 s old by now, so only Google mode holds this one back.
  f.state.settings.google_mode = true;
  EXPECT_EQ(f.speak(), Strings{"Near City Museum, 12 o'clock."});
  EXPECT_TRUE(f.sent().empty());
}

// A segment of Long Road around the car, driven northward.
TrafficFlowSegment long_road_flow(double current, double free_flow, double confidence, bool closure = false) {
  return {{offset(kStart, 400, 0), offset(kStart, 700, 0)}, current, free_flow, confidence, closure};
}

TEST(DriveFlowReply, ASlowSegmentCapsTheSpeedUntilItClears) {
  Drive f(north_route(kStart, 4000));
  f.at(500);
  const Point here{f.state.walk.lat, f.state.walk.lon};
  auto apply = [&](Result<TrafficFlowSegment> flow) {
    apply_drive_traffic_flow(f.state, reply::TrafficFlow{here, 0.0, 0, std::move(flow)}, f.now());
    return f.said();
  };
  const std::string source(kFlowSourceLine);
  EXPECT_EQ(
      apply(long_road_flow(30, 50, 0.9)),
      (Strings{"Live traffic is slow here: about 30 kilometres per hour, versus 50 in free flow.", source}));
  EXPECT_EQ(f.drive().traffic_speed_cap, 30.0);
  // While a cap is in force a further slow reply lowers it without repeating the warning; only the
  // source line is spoken.
  EXPECT_EQ(apply(long_road_flow(20, 50, 0.9)), Strings{source});
  EXPECT_EQ(f.drive().traffic_speed_cap, 20.0);
  EXPECT_EQ(apply(long_road_flow(45, 50, 0.9)), (Strings{std::string(kTrafficClearedText), source}));
  EXPECT_FALSE(f.drive().traffic_speed_cap);
  ASSERT_TRUE(f.state.drive.traffic_flow);

  // The opposite carriageway: the cap goes, and the user hears that it cleared.
  f.drive().traffic_speed_cap = 30.0;
  TrafficFlowSegment southward = long_road_flow(10, 50, 1);
  // Swapping the ends turns the segment south, against the car. Its 10 km/h is ignored and the
  // flow is not stored, hence no source line.
  std::swap(southward.points[0], southward.points[1]);
  EXPECT_EQ(apply(southward), Strings{std::string(kTrafficClearedText)});
  EXPECT_FALSE(f.drive().traffic_speed_cap);
  EXPECT_FALSE(f.state.drive.traffic_flow);

  EXPECT_EQ(apply(long_road_flow(0, 50, 1, true)), (Strings{std::string(kRoadClosureText), source}));
  EXPECT_TRUE(f.drive().paused);
  // A closure pauses the drive instead of capping the speed at the reported 0.
  EXPECT_FALSE(f.drive().traffic_speed_cap);
}

TEST(DriveTrafficFailures, SpokenOncePerDriveInTheirOwnSentences) {
  Drive f(north_route(kStart, 4000));
  const Point here{f.state.walk.lat, f.state.walk.lon};
  for (int drive = 0; drive < 2; ++drive) {
    for (int i = 0; i < 2; ++i) {
      apply_drive_traffic_flow(
          f.state, reply::TrafficFlow{here, 0.0, 0, Error{"TomTom traffic request failed"}}, f.now());
      apply_drive_traffic_incidents(
          f.state, reply::TrafficIncidents{0, Error{"TomTom incidents returned HTTP 403"}}, f.now());
    }
    EXPECT_EQ(f.said(),
              (Strings{"Live traffic unavailable: TomTom traffic request failed. Continuing with mapped or "
                       "estimated speed.",
                       "Traffic incidents unavailable: TomTom incidents returned HTTP 403. The virtual drive "
                       "continues."}))
        << drive;
    // The next drive speaks a first failure again.
    f.start_rolling(north_route(kStart, 4000));
  }
  // A failure keeps the incidents of the last good reply.
  f.state.drive.traffic_incidents = {TrafficIncident{std::nullopt, "a", "Jam", {kStart}}};
  apply_drive_traffic_incidents(f.state, reply::TrafficIncidents{0, Error{"x"}}, f.now());
  EXPECT_EQ(f.state.drive.traffic_incidents.size(), 1u);
  // A successful reply with no incidents does replace the list, unlike a failed one.
  apply_drive_traffic_incidents(f.state, reply::TrafficIncidents{0, std::vector<TrafficIncident>{}}, f.now());
  EXPECT_TRUE(f.state.drive.traffic_incidents.empty());
}

TEST(DriveReplies, TheFlowAndAddressLimitsOfTheTick) {
  struct Case {
    const char* what;
    double away_m;
    bool used;
  } cases[] = {{"flow within 2000 m", 1999.9, true}, {"flow beyond", 2000.1, false}};
  for (const Case& c : cases) {
    Drive f(north_route(kStart, 4000));
    // A paused car stays where it is, so the distance to the reply's point is still exact when the
    // tick measures it.
    f.drive().paused = true;
    f.state.drive.flow_pending = true;
    // Along the meridian the offset measures what the tick measures.
    const Point there = offset(Point{f.state.walk.lat, f.state.walk.lon}, c.away_m, 0);
    ASSERT_FALSE(f.replies->send(reply::TrafficFlow{there, 0.0, 0, Error{"x"}}));
    f.tick();
    EXPECT_FALSE(f.state.drive.flow_pending) << c.what;
    // An error reply serves as the probe: the flag is set only if the reply was applied. The
    // pending mark clears either way, so a reply from too far off does not block the next request.
    EXPECT_EQ(f.state.drive.flow_failure_announced, c.used) << c.what;
  }
  for (double away : {599.9, 600.1}) {
    Drive f(north_route(kStart, 4000));
    f.drive().paused = true;
    const Point there = offset(Point{f.state.walk.lat, f.state.walk.lon}, away, 0);
    ASSERT_FALSE(f.replies->send(reply::DriveAddress{there, 0, Error{"x"}}));
    f.tick();
    // Even a failed lookup queues the street line, so a queued text shows that the reply was
    // accepted.
    EXPECT_EQ(f.state.drive.pending_speech.has_value(), away < 600.0) << away;
  }
}

TEST(DriveAddressReply, QueuesTheAddressAndTakesGooglesStreet) {
  Drive f(north_route(kStart, 4000));
  const Point here{f.state.walk.lat, f.state.walk.lon};
  // A failed lookup: the street line alone.
  apply_drive_address(f.state, reply::DriveAddress{here, 0, Error{"Address lookup failed"}}, f.now());
  EXPECT_EQ(f.state.drive.pending_speech, "On Long Road.");
  EXPECT_TRUE(f.said().empty());

  AddressContext lookup;
  lookup.house = "7";
  lookup.street = "High Street";
  lookup.city = "Utrecht";
  lookup.address_point = offset(here, 10, 10);
  apply_drive_address(f.state, reply::DriveAddress{here, 0, lookup}, f.now());
  EXPECT_EQ(f.state.drive.pending_speech, "Near 7 High Street, Utrecht.");
  EXPECT_TRUE(f.state.area.google_street.empty());

  f.state.settings.google_mode = true;
  apply_drive_address(f.state, reply::DriveAddress{here, 0, lookup}, f.now());
  EXPECT_EQ(f.state.area.google_street, "High Street");

  // Outside the covered area without an address: nothing is queued.
  const Point outside = offset(kCentre, 2990, 0);
  apply_drive_address(f.state, reply::DriveAddress{outside, 0, AddressContext{}}, f.now());
  EXPECT_FALSE(f.state.drive.pending_speech);
}

}  // namespace
}  // namespace vl::explore
