/*
 * Walks a fixture through move_to and checks what changes, what is said and which cues play. A
 * refused move leaves the state alone; an accepted one puts the old pose on the undo history, sets
 * the new one and lets the walk announcer compare the surroundings with what it has already
 * spoken. Tests that wait for a first announcement start away from the street or place and call
 * reset_walk_announcer before the first step, because the reset marks nearby things as said. Time
 * comes from the fixture's clock, which the tests advance by hand, and reading said() empties it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/requests.hpp"
#include "explore/moving.hpp"
#include "explore_fixture.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::Fixture;
using testing::offset;
using testing::place_at;
using testing::test_area;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

// The NaN row matters because comparisons such as < and > are false for NaN, so a check that only
// looks for values beyond the limits would let it pass. A longitude out of range gets the same
// sentence as a latitude.
TEST(MoveTo, RefusesTargetsOutOfRangeOrPastTheDemoEdgeAndChangesNothing) {
  struct Case {
    Point target;
    std::string said;
  } cases[] = {
      {{85.5, -122.33}, "This position is outside the supported latitude range."},
      {{std::nan(""), -122.33}, "This position is outside the supported latitude range."},
      {{47.6, 180.5}, "This position is outside the supported latitude range."},
      {offset(kCentre, 971, 0),
       "Edge of the fictional demo. Ctrl+F loads a real place with automatic map downloads."},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The walker starts with heading 10 and the refused move asks for heading 0, so a heading
    // changed before the refusal would show.
    f.place(demo_area(), kCentre, 10.0);
    move_to(f.state, c.target.lat, c.target.lon, 0.0);
    EXPECT_EQ(f.said(), Strings{c.said});
    EXPECT_TRUE(f.state.walk.undo_history.empty());
    EXPECT_EQ(f.state.walk.lat, kCentre.lat);
    EXPECT_EQ(f.state.walk.heading, 10.0);
  }
}

TEST(MoveTo, InsideTheDemoEdgeMovesAndKeepsTheHeadingInRange) {
  Fixture f;
  f.place(demo_area(), kCentre, 10.0);
  // With the 971 m row of the refusal test, this places the demo's edge between 969 and 971 m from
  // its centre.
  const Point target = offset(kCentre, 969, 0);
  move_to(f.state, target.lat, target.lon, -90.0);
  EXPECT_EQ(f.state.walk.lat, target.lat);
  EXPECT_EQ(f.state.walk.heading, 270.0);
  EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), "270");
  ASSERT_EQ(f.state.walk.undo_history.size(), 1u);
  // The history holds the pose from before the move, so the entry has the old heading 10 and not
  // 270.
  EXPECT_EQ(f.state.walk.undo_history[0].heading, 10.0);
  EXPECT_EQ(f.audio->listener[2], 270.0);
  // 725 is two whole turns and 5 degrees, so taking off a single turn would leave 365.
  move_to(f.state, kCentre.lat, kCentre.lon, 725.0);
  EXPECT_EQ(f.state.walk.heading, 5.0);
  // The demo never asks for more map.
  EXPECT_TRUE(f.sent().empty());
}

TEST(MoveTo, HeadingsAtOrJustBelowAWholeTurnBecomeAPlainZero) {
  // Neither "-0" in the Heading edit nor 360 itself, which a sum such as
  // -1e-14 + 360 rounds to.
  for (double heading : {-360.0, -720.0, -0.0, -1e-14, 360.0}) {
    Fixture f;
    // Starting at heading 10 makes sure that the zero found below was written by the move.
    f.place(test_area(), kCentre, 10.0);
    move_to(f.state, kCentre.lat, kCentre.lon, heading);
    EXPECT_EQ(f.state.walk.heading, 0.0) << heading;
    // -0.0 compares equal to 0.0, so the check above cannot tell them apart; only the sign bit
    // shows a negative zero.
    EXPECT_FALSE(std::signbit(f.state.walk.heading)) << heading;
    EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), "0") << heading;
  }
}

TEST(MoveTo, KeepsTheThousandLatestUndoEntries) {
  Fixture f;
  f.place(test_area(), kCentre);
  // Runs 1001 times, one more than the history holds, so exactly one entry has to go.
  for (int i = 0; i <= 1000; ++i) move_to(f.state, kCentre.lat, kCentre.lon, static_cast<double>(i % 360));
  ASSERT_EQ(f.state.walk.undo_history.size(), 1000u);
  // The very first entry (heading 0 before any move) went; the second holds 0.
  EXPECT_EQ(f.state.walk.undo_history.front().heading, 0.0);
  // If the oldest entry had stayed, index 1 would hold heading 0 as well. The 1 here shows that
  // the loss was at the old end.
  EXPECT_EQ(f.state.walk.undo_history[1].heading, 1.0);
}

TEST(MoveTo, EndsARunningDriveFirst) {
  Fixture f;
  f.place(test_area(), kCentre);
  f.state.drive.car.emplace();
  // The target is where the walker already stands, so the move itself, not a change of place, ends
  // the drive.
  move_to(f.state, kCentre.lat, kCentre.lon, 0.0);
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_EQ(f.said().front(), "Virtual drive ended. Exploring from this position.");
}

TEST(MoveTo, JumpingIntoAnEarlierMapMakesItCurrentWithoutDownload) {
  Fixture f;
  const Point far_centre = offset(kCentre, 5000, 0);
  f.place(test_area(), kCentre);
  f.state.previous_areas = {test_area(offset(kCentre, -5000, 0), 800, "South"),
                            test_area(far_centre, 800, "North")};
  // The target lies 5000 m from the centre of the current 800 m map and at the centre of North.
  // North leaves the list and becomes current, and the map just left joins at the end, so the list
  // goes from South, North to South, Test town.
  move_to(f.state, far_centre.lat, far_centre.lon, 0.0);
  EXPECT_EQ(f.state.area.name, "North");
  ASSERT_EQ(f.state.previous_areas.size(), 2u);
  EXPECT_EQ(f.state.previous_areas[0].name, "South");
  EXPECT_EQ(f.state.previous_areas[1].name, "Test town");
  EXPECT_TRUE(f.sent().empty());
}

TEST(UpdateAfterMove, SpeaksAStreetOnceAndAgainOnlyAfterLeavingItByFortyMetres) {
  Fixture f;
  // Starts 100 m east of the street, so the reset does not take Long Road as already said and the
  // first step can speak it.
  f.place(test_area(), offset(kCentre, 0, 100));
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  struct Step {
    double east_m;
    Strings said;
  } steps[] = {
      {0, {"On Long Road"}}, {39.9, {}}, {0, {}}, {40.1, {}}, {0, {"On Long Road"}},
  };
  // The clock stands still here, so distance alone decides. 39.9 m away the street is still
  // remembered, and coming back is silent; at 40.1 m it is forgotten without a word, and the next
  // return speaks it again.
  for (const Step& s : steps) {
    const Point p = offset(kCentre, 0, s.east_m);
    move_to(f.state, p.lat, p.lon, 0.0);
    EXPECT_EQ(f.said(), s.said) << s.east_m;
  }
}

TEST(UpdateAfterMove, CrossingsComeFirstAndUseUpTheTwoCandidates) {
  Fixture f;
  Area area = test_area();
  // Without roads there is no street sentence to mix with the lines about places.
  area.roads.clear();
  area.places = {place_at("Cafe", "cafe", offset(kCentre, 30, 0)),
                 place_at("North crossing", "crossing", offset(kCentre, 5, 0)),
                 place_at("South crossing", "crossing", offset(kCentre, -10, 0))};
  f.place(area, offset(kCentre, 0, 500));
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  struct Step {
    double north_m;
    Strings said;
  } steps[] = {
      {0, {"North crossing, 12 o'clock. South crossing, 6 o'clock"}},
      // The south crossing, 17.95 m away, is still the second candidate.
      {7.95, {}},
      // At 18.05 m it is not: the cafe is the second candidate.
      {8.05, {"Cafe, 12 o'clock"}},
  };
  // At 0 m the crossings, 5 m and 10 m away, fill both candidate places and the cafe at 30 m gets
  // none. At 7.95 m both crossings have been said, so the step is silent although the cafe is only
  // 22.05 m ahead. The cafe is spoken 2 s after the crossings, so those did not start the six
  // second spacing between named places.
  for (const Step& s : steps) {
    f.clock.advance(1s);
    const Point p = offset(kCentre, s.north_m, 0);
    move_to(f.state, p.lat, p.lon, 0.0);
    EXPECT_EQ(f.said(), s.said) << s.north_m;
  }
  ASSERT_FALSE(f.audio->cues.empty());
  EXPECT_EQ(f.audio->cues.front().clip, audio::Clip::CrossingCue);
  EXPECT_EQ(f.audio->cues.back().clip, audio::Clip::PoiCue);
}

TEST(UpdateAfterMove, APlaceIsSpokenAgainOnlyAfterGoingHundredFortyMetresAway) {
  Fixture f;
  Area area = test_area();
  area.roads.clear();
  // 20 m north and 10 m east is a bearing of about 27 degrees, which is nearest to 1 o'clock at 30
  // degrees an hour.
  const Point cafe = offset(kCentre, 20, 10);
  area.places = {place_at("Cafe", "cafe", cafe)};
  f.place(area, offset(kCentre, 0, 500));
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  struct Step {
    Point at;
    Strings said;
  } steps[] = {
      {kCentre, {"Cafe, 1 o'clock"}}, {offset(cafe, -139.9, 0), {}},  {kCentre, {}},
      {offset(cafe, -140.1, 0), {}},  {kCentre, {"Cafe, 1 o'clock"}},
  };
  // Going 139.9 m from the cafe keeps it in memory, so the return is silent; 140.1 m drops it, and
  // the last return speaks it again. The distance is measured from the cafe, not from the centre.
  for (const Step& s : steps) {
    f.clock.advance(3s);
    move_to(f.state, s.at.lat, s.at.lon, 0.0);
    // Orientation is not due: every move comes within 20 s of the reset.
    EXPECT_EQ(f.said(), s.said) << s.at.lat;
  }
  const testing::PlayedCue& cue = f.audio->cues.back();
  EXPECT_EQ(cue.clip, audio::Clip::PoiCue);
  EXPECT_EQ(cue.angle_deg, initial_bearing(kCentre.lat, kCentre.lon, cafe.lat, cafe.lon));
}

TEST(UpdateAfterMove, NamedPlacesAreSpacedSixSecondsApart) {
  Fixture f;
  Area area = test_area();
  area.roads.clear();
  area.places = {place_at("Cafe", "cafe", offset(kCentre, 20, 0)),
                 place_at("Bakery", "bakery", offset(kCentre, 100, 0)),
                 place_at("Crossing", "crossing", offset(kCentre, 200, 0))};
  // 500 m east is beyond the 150 m within which the reset takes places as said, so the three
  // places are still new.
  f.place(area, offset(kCentre, 0, 500));
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  move_to(f.state, kCentre.lat, kCentre.lon, 0.0);
  EXPECT_EQ(f.said(), Strings{"Cafe, 12 o'clock"});
  // The bakery 59.95 m ahead waits for the spacing; 60.05 m ahead it is out
  // of reach even then.
  const Point bakery_near = offset(kCentre, 40.05, 0);
  const Point bakery_far = offset(kCentre, 39.95, 0);
  f.clock.advance(5s);
  // The bakery is in reach but only 5 s have passed. Being held back must not mark it as said, or
  // it could not be spoken one second later from this same point.
  move_to(f.state, bakery_near.lat, bakery_near.lon, 0.0);
  EXPECT_EQ(f.said(), Strings{});
  f.clock.advance(1s);
  move_to(f.state, bakery_far.lat, bakery_far.lon, 0.0);
  EXPECT_EQ(f.said(), Strings{});
  move_to(f.state, bakery_near.lat, bakery_near.lon, 0.0);
  EXPECT_EQ(f.said(), Strings{"Bakery, 12 o'clock"});
  // Crossings are never held back by the spacing.
  f.clock.advance(1s);
  const Point at_crossing = offset(kCentre, 195, 0);
  // One second after the bakery and 5 m before the crossing.
  move_to(f.state, at_crossing.lat, at_crossing.lon, 0.0);
  EXPECT_EQ(f.said(), Strings{"Crossing, 12 o'clock"});
}

TEST(UpdateAfterMove, GivesOrientationAfterTwoHundredFiftyMetresAndTwentySeconds) {
  Fixture f;
  f.place(test_area(), kCentre);
  // The reset takes Long Road as said, so no step begins with "On Long Road", and it starts both
  // the distance and the time for orientation.
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  struct Step {
    std::chrono::seconds wait;
    double north_m;
    Strings said;
  } steps[] = {
      {10s, 260, {}},                            // far enough, too soon
      {10s, 270, {"Continuing on Long Road."}},  // exactly 20 s on
      {30s, 519.9, {}},                          // 249.9 m from the last one
      {0s, 520.1, {"Continuing on Long Road."}},
  };
  // Spoken orientation moves the starting point: the second step speaks at 270 m, so the next is
  // due from 520 m. 519.9 m is 249.9 m on and silent; 520.1 m is 250.1 m on and speaks without
  // further waiting.
  for (const Step& s : steps) {
    f.clock.advance(s.wait);
    const Point p = offset(kCentre, s.north_m, 0);
    move_to(f.state, p.lat, p.lon, 0.0);
    EXPECT_EQ(f.said(), s.said) << s.north_m;
  }
}

TEST(UpdateAfterMove, PlaysNoCueWhenMutedOrInTheBackground) {
  for (bool muted : {true, false}) {
    Fixture f;
    Area area = test_area();
    area.places = {place_at("Cafe", "cafe", offset(kCentre, 20, 0))};
    f.place(area, offset(kCentre, 0, 300));
    reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
    f.state.speech.muted = muted;
    // One flag covers both cases, so each run has a single reason for silence: muted with the
    // window in front, or unmuted with it behind.
    f.window.foreground = muted;  // muted in front, or unmuted behind
    move_to(f.state, kCentre.lat, kCentre.lon, 0.0);
    // The sentence is still produced in both cases; only the cues are left out. Street and place
    // share one line, with the street first.
    EXPECT_EQ(f.said(), Strings{"On Long Road. Cafe, 12 o'clock"});
    EXPECT_TRUE(f.audio->cues.empty());
  }
}

TEST(ResetWalkAnnouncer, TakesTheStreetAndTheTwoNearestPlacesAsSaid) {
  struct Case {
    const char* what;
    std::vector<Place> places;
    std::vector<std::string> stored;
  } cases[] = {
      // The address point uses up one of the two: only the cafe is stored.
      {"address first",
       {place_at("12", "address", offset(kCentre, 1, 1)), place_at("Cafe", "cafe", offset(kCentre, 100, 0)),
        place_at("Far", "cafe", offset(kCentre, 120, 0))},
       {"Cafe:47.60090:-122.33000"}},
      {"places within 150 m",
       {place_at("Near", "cafe", offset(kCentre, 149.95, 0)),
        place_at("Far", "cafe", offset(kCentre, 150.05, 0))},
       {"Near:47.60135:-122.33000"}},
      {"crossings within 18 m",
       {place_at("East", "crossing", offset(kCentre, 0, 17.95)),
        place_at("West", "crossing", offset(kCentre, 0, -18.05))},
       {"East:47.60000:-122.32976"}},
  };
  // A stored key is the name with latitude and longitude to five decimals: 100 m north is about
  // 0.00090 degrees, so the cafe's latitude becomes 47.60090. In the second and third rows the
  // farther place misses its limit by 0.05 m.
  for (const Case& c : cases) {
    Fixture f;
    Area area = test_area();
    area.places = c.places;
    f.place(area, kCentre);
    reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
    const WalkAnnouncer& w = f.state.walk.announcer;
    EXPECT_EQ(w.announced_street_key, "street:Long Road") << c.what;
    std::vector<std::string> stored;
    for (const auto& entry : w.announced_keys) stored.push_back(entry.first);
    // Sorting keeps the comparison independent of the order in which the container yields its
    // keys.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, c.stored) << c.what;
  }
}

TEST(PlayMovementCue, PlaysStraightAheadAfterFiveQuietSeconds) {
  Fixture f;
  play_movement_cue(f.state, f.now());
  f.clock.advance(4s);
  play_movement_cue(f.state, f.now());
  // The third call comes 9 s after the first cue and 5 s after the silent call, so it plays
  // whichever of the two the wait is counted from.
  f.clock.advance(5s);
  play_movement_cue(f.state, f.now());
  ASSERT_EQ(f.audio->cues.size(), 2u);
  EXPECT_EQ(f.audio->cues[0].clip, audio::Clip::ResumeCue);
  EXPECT_EQ(f.audio->cues[0].angle_deg, 0.0);
}

TEST(ReplaceArea, KeepsEightEarlierMapsAndNeverTheSameMapTwice) {
  Fixture f;
  f.place(test_area(kCentre, 800, "Map 0"), kCentre);
  // Nine replacements push Map 0 to Map 8 into the list, one more than it holds, so Map 0 drops
  // out and Map 9 is current.
  for (int i = 1; i <= 9; ++i)
    replace_area(f.state, test_area(offset(kCentre, i * 1000.0, 0), 800, "Map " + std::to_string(i)));
  ASSERT_EQ(f.state.previous_areas.size(), 8u);
  EXPECT_EQ(f.state.previous_areas.front().name, "Map 1");
  EXPECT_EQ(f.state.previous_areas.back().name, "Map 8");
  // The same cached neighbourhood coming back neither joins again nor pushes
  // the oldest out.
  keep_previous_area(f.state, f.state.area);
  // Index 3 is Map 4, already in the list. The call before offered the current map, Map 9, which
  // is not in the list and must not join it either.
  keep_previous_area(f.state, f.state.previous_areas[3]);
  ASSERT_EQ(f.state.previous_areas.size(), 8u);
  EXPECT_EQ(f.state.previous_areas.front().name, "Map 1");
  // A newer version of a held map is another map.
  Area newer = f.state.previous_areas[3];
  newer.version = 10;
  // The changed version makes it count as new, so it joins and pushes out Map 1, although a map of
  // the same name and centre is held.
  keep_previous_area(f.state, newer);
  EXPECT_EQ(f.state.previous_areas.front().name, "Map 2");
}

}  // namespace
}  // namespace vl::explore

namespace vl::explore {
namespace {

// R near the supported range's edge: a point ahead beyond 85 degrees is no
// stopped worker, and only a worker that is gone is reported as one.
TEST(CheckMapNow, SaysTheRangeEdgeOrTheStoppedWorkerOnlyWhenTheyHold) {
  struct Case {
    double heading;
    bool worker_stopped;
    std::string said;
    std::size_t sent;
  };
  const std::vector<Case> cases = {
      {0.0, false, "Your position is at the edge of the supported range.", 0},
      {0.0, true, "Your position is at the edge of the supported range.", 0},
      {180.0, false, "Checking the map for your position.", 1},
      {180.0, true, std::string(ui::kWorkerStopped), 0},
  };
  for (const Case& c : cases) {
    testing::Fixture f;
    const Point centre{84.995, 0.0};
    // 444 m north of 84.995 is about 84.9990. Another 350 m north adds 0.0031 degrees and passes
    // 85, while heading south leads back to about 84.9959.
    f.place(testing::test_area(centre), testing::offset(centre, 444.0, 0.0), c.heading);
    // With heading 0 and the worker gone both reasons hold, and the range edge has to be the one
    // that is spoken.
    if (c.worker_stopped) f.requests.reset();
    check_map_now(f.state, f.now());
    EXPECT_EQ(f.said(), Strings{c.said}) << c.heading << " " << c.worker_stopped;
    // Once the channel is reset, only the spoken line and the pending flag are checked.
    if (f.requests) {
      EXPECT_EQ(f.sent().size(), c.sent);
    }
    EXPECT_EQ(f.state.requests.map_request_pending, c.sent == 1);
  }
}

}  // namespace
}  // namespace vl::explore
