/*
 * Feeds key codes to the walking keyboard handler and compares the results: spoken lines, walk and
 * list state, window controls, audio and worker requests. A test places the walker in a small
 * area, sends keys through press and then reads what the fixture recorded. Reading said() also
 * empties it, so each check sees only the lines spoken since the last read, and a bare call drops
 * the ones that do not matter. Time comes from the fixture's clock, which the tests advance by
 * hand to reach the timing rules.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/format.hpp"
#include "explore/explore_fixture.hpp"
#include "explore/walk.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "shell/commands.hpp"
#include "shell/walk_keys.hpp"
#include "support/data_folder.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::Fixture;
using testing::offset;
using testing::place_at;
using testing::test_area;
using ui::testing::DataFolder;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

// Passes the fixture's current time with the key, so a test that needs a pause advances the clock
// before pressing.
void press(Fixture& f, int key, bool shift = false) { handle_walk_key(f.state, key, shift, f.now()); }

// The key is looked up and the resulting command turned back into its name, so no walker or
// fixture is needed. Letters match by their capital code: 'C' finds a command and 'c' does not.
// Shift arrives as a separate flag and selects a second command for some keys, such as 'Q', 'T'
// and 'G'. The row with 0x10000 + 'C' is 0x10043, which leaves 0x43, the plain 'C', once the high
// bits are dropped.
TEST(WalkCommand, EveryKeyOfTheTableNamesItsCommandAndOtherKeysNone) {
  struct Case {
    int key;
    bool shift;
    std::string_view command;
  } cases[] = {
      {37, false, "step west"},
      {38, true, "step north"},
      {39, false, "step east"},
      {40, false, "step south"},
      {'W', true, "step forward"},
      {'X', false, "step back"},
      {'Q', false, "turn left"},
      {'Q', true, "turn left one degree"},
      {'E', false, "turn right"},
      {'E', true, "turn right one degree"},
      {107, false, "longer step"},
      {187, true, "longer step"},
      {221, false, "longer step"},
      {109, false, "shorter step"},
      {189, false, "shorter step"},
      {219, true, "shorter step"},
      {13, false, "all places"},
      {'P', true, "all places"},
      {32, false, "describe"},
      {32, true, "full address"},
      {'O', false, "around me"},
      {'A', false, "ahead of me"},
      {'N', false, "categories"},
      {'L', false, "nearest places"},
      {'I', false, "place info"},
      {'K', false, "beacon"},
      {'V', false, "street preview"},
      {'S', false, "snap"},
      {'B', false, "bookmark"},
      {'J', false, "saved places"},
      {'R', false, "check map"},
      {'M', false, "mute"},
      {'C', false, "coordinates"},
      {'H', false, "centre"},
      {8, false, "undo"},
      {'F', false, "follow"},
      {'T', false, "next instruction"},
      {'T', true, "route summary"},
      {'G', false, "route prompt"},
      {'G', true, "recalculate"},
      {'U', false, "end or cancel"},
      {'D', false, "pause drive"},
      {'Y', false, "weather"},
      {'Z', false, "options"},
      {112, false, "help"},
      // Only the low 16 bits of the code count.
      {0x10000 + 'C', false, "coordinates"},
      // Keys without a row.
      {'1', false, "none"},
      {'0', true, "none"},
      {9, false, "none"},
      {27, false, "none"},
      {113, false, "none"},
      {'c', false, "none"},
  };
  for (const Case& c : cases) {
    // The streamed key and shift identify the failing row, since all rows share this one
    // expectation.
    EXPECT_EQ(walk_command_name(walk_command(c.key, c.shift)), c.command) << c.key << " shift " << c.shift;
  }
}

// An unknown key must leave no trace: no line, no resume cue and no movement. The code 0x20000 has
// zero in its low 16 bits, so it is looked up as key 0, which has no row.
TEST(WalkKeys, KeysWithoutARowDoNothingAtAll) {
  Fixture f;
  f.place(demo_area(), kCentre);
  // The characters are converted to int because a braced list in a range-for needs elements of one
  // type.
  for (int key : {int{'1'}, int{'9'}, 9, 27, 0x20000}) press(f, key);
  EXPECT_TRUE(f.said().empty());
  EXPECT_TRUE(f.audio->cues.empty());
  EXPECT_EQ(f.state.walk.lat, kCentre.lat);
}

// The lengths are 1, 5, 10, 25, 50 and 100 metres at indices 0 to 5, and a new walk starts at
// index 2. Four presses up go 3, 4, 5, 5; six down go 4, 3, 2, 1, 0, 0; two up end at 2 again. A
// press at either end changes nothing but still speaks the length.
TEST(WalkKeys, StepLengthGoesUpAndDownTheSixLengthsAndStopsAtTheEnds) {
  Fixture f;
  f.place(demo_area(), kCentre);
  for (int i = 0; i < 4; ++i) press(f, 187);
  EXPECT_EQ(f.said(), (Strings{"Step 25 metres", "Step 50 metres", "Step 100 metres", "Step 100 metres"}));
  for (int key : {109, 189, 219, 109, 189, 219}) press(f, key);
  EXPECT_EQ(f.said(), (Strings{"Step 50 metres", "Step 25 metres", "Step 10 metres", "Step 5 metres",
                               "Step 1 metre", "Step 1 metre"}));
  for (int key : {107, 221}) press(f, key);
  EXPECT_EQ(f.said(), (Strings{"Step 5 metres", "Step 10 metres"}));
  EXPECT_EQ(f.state.walk.step_index, 2u);
}

// The new heading is folded into 0 up to but not including 360: 5 - 15 = -10 becomes 350, and 359
// + 1 = 360 becomes 0. Headings more than a full turn out fold as well: -370 + 15 = -355 becomes
// 5.
TEST(WalkKeys, TurnsWrapAndSayTheTurnTheCompassWordAndTheHeading) {
  struct Case {
    double heading;
    // Used by Q and E without shift; with shift the turn is one degree whatever this holds.
    double increment;
    int key;
    bool shift;
    double after;
    std::string said;
  } cases[] = {
      {5, 15, 'Q', false, 350, "Left 15 degrees. Facing North at 350 degrees"},
      {359, 15, 'E', true, 0, "Right 1 degree. Facing North at 0 degrees"},
      {0, 15, 'Q', true, 359, "Left 1 degree. Facing North at 359 degrees"},
      {300, 90, 'E', false, 30, "Right 90 degrees. Facing North East at 30 degrees"},
      {100, 180, 'Q', false, 280, "Left 180 degrees. Facing West at 280 degrees"},
      // A heading restored from the session may lie outside 0..360.
      {-370, 15, 'E', false, 5, "Right 15 degrees. Facing North at 5 degrees"},
      {-350, 10, 'Q', false, 0, "Left 10 degrees. Facing North at 0 degrees"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.place(demo_area(), kCentre, c.heading);
    f.state.walk.turn_increment = c.increment;
    press(f, c.key, c.shift);
    // Exact comparison is possible because whole degrees are represented exactly in a double.
    EXPECT_EQ(f.state.walk.heading, c.after) << c.said;
    EXPECT_EQ(f.said(), Strings{c.said});
    // A turn must reach three places: the walk state, the heading box, shown without decimals, and
    // the audio listener, whose third value is the heading.
    EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), format_fixed(c.after, 0));
    EXPECT_EQ(f.audio->listener[2], c.after);
    EXPECT_EQ(f.state.walk.lat, kCentre.lat);
  }
}

// An arrow sets the heading to its compass direction before stepping, so right gives 90 whatever
// the heading was. W and X move relative to the heading and leave it alone: at 33 degrees, X moves
// along 33 + 180 = 213.
TEST(WalkKeys, ArrowsFaceTheirDirectionAndStepWhileWAndXKeepTheHeading) {
  struct Case {
    int key;
    double heading_after;
    double bearing;
  } cases[] = {
      {37, 270, 270}, {38, 0, 0}, {39, 90, 90}, {40, 180, 180}, {'W', 33, 33}, {'X', 33, 213},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.place(test_area(kCentre), kCentre, 33.0);
    f.state.walk.step_index = 3;  // 25 m
    press(f, c.key);
    EXPECT_EQ(f.state.walk.heading, c.heading_after) << c.key;
    EXPECT_NEAR(haversine_m(kCentre.lat, kCentre.lon, f.state.walk.lat, f.state.walk.lon), 25.0, 1e-6);
    double bearing = initial_bearing(kCentre.lat, kCentre.lon, f.state.walk.lat, f.state.walk.lon);
    // Folds the difference into -180 to 180, so that a bearing just below 360 counts as close to
    // 0. For 359.9999999 against 0 the sum is 899.9999999, the remainder 179.9999999 and the
    // result -0.0000001.
    EXPECT_NEAR(std::fmod(bearing - c.bearing + 540.0, 360.0) - 180.0, 0.0, 1e-6) << c.key;
    ASSERT_EQ(f.state.walk.undo_history.size(), 1u);
    // The undo entry keeps the heading from before the key, even when an arrow has changed it.
    EXPECT_EQ(f.state.walk.undo_history[0].heading, 33.0);
  }
}

// At the equator 100 metres is about 0.0009 degrees, so 179.99995 goes to about 180.00085 and must
// come back as -179.99915. The western case mirrors it.
TEST(StepDestination, WrapsTheLongitudeAcrossTheAntimeridian) {
  const Point east = step_destination(0.0, 179.99995, 90.0, 100.0);
  EXPECT_LT(east.lon, -179.99);
  const Point west = step_destination(0.0, -179.99995, 270.0, 100.0);
  EXPECT_GT(west.lon, 179.99);
  // Beyond 85 degrees the latitude is left for moving to refuse.
  EXPECT_GT(step_destination(84.99995, 0.0, 0.0, 100.0).lat, 85.0);
}

// The cue marks movement keys that follow a pause. The walk starts 965 metres north of the centre,
// close enough to the demo's edge that a few steps north reach it.
TEST(WalkKeys, ResumeCueAfterFiveQuietSecondsAlsoWhenTheStepIsRefused) {
  Fixture f;
  f.place(demo_area(), offset(kCentre, 965, 0));
  press(f, 40);  // first press after start
  EXPECT_EQ(f.audio->cues.size(), 1u);
  // Just under five seconds, so the next press must stay without a cue.
  f.clock.advance(4900ms);
  press(f, 38);
  EXPECT_EQ(f.audio->cues.size(), 1u);
  f.clock.advance(5s);
  // Drops the earlier lines, so that the refusal below is looked for among the newest ones.
  f.said();
  press(f, 38);
  press(f, 38);  // past the demo edge: refused
  EXPECT_EQ(f.said().back(),
            "Edge of the fictional demo. Ctrl+F loads a real place with automatic map downloads.");
  // Exactly five seconds after the last press, which is already enough for a cue. The step is
  // refused again, yet the cue still plays.
  f.clock.advance(5s);
  press(f, 38);
  ASSERT_EQ(f.audio->cues.size(), 3u);
  EXPECT_EQ(f.audio->cues[2].clip, audio::Clip::ResumeCue);
  EXPECT_EQ(f.audio->cues[2].angle_deg, 0.0);

  // Muting suppresses the cue but not its bookkeeping: the time stamp still moves to this press,
  // so the pause is measured from here afterwards.
  f.state.speech.muted = true;
  f.clock.advance(10s);
  press(f, 'X');
  EXPECT_EQ(f.audio->cues.size(), 3u);
  EXPECT_EQ(f.state.walk.last_movement_cue, f.now());
}

// Each move pushes the position and heading it leaves. East, north and the jump to the centre
// store headings 10, 90 and 0, and undo takes them back in reverse.
TEST(WalkKeys, UndoRestoresPositionAndHeadingThenRunsOutOfHistory) {
  Fixture f;
  f.place(demo_area(), kCentre, 10.0);
  press(f, 39);
  press(f, 38);
  // The position after both steps, east and then north, which is where the first undo must return.
  const Point after_first{f.state.walk.lat, f.state.walk.lon};
  press(f, 'H');  // back to the centre, heading kept
  EXPECT_EQ(f.state.walk.lat, kCentre.lat);
  f.said();
  press(f, 8);
  EXPECT_EQ(f.state.walk.lat, after_first.lat);
  EXPECT_EQ(f.state.walk.heading, 0.0);
  press(f, 8);
  press(f, 8);
  // Positions compare exactly because undo puts back stored values instead of walking the steps in
  // reverse.
  EXPECT_EQ(f.state.walk.lat, kCentre.lat);
  EXPECT_EQ(f.state.walk.lon, kCentre.lon);
  EXPECT_EQ(f.state.walk.heading, 10.0);
  EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), "10");
  f.said();
  press(f, 8);
  EXPECT_EQ(f.said(), Strings{"No earlier position."});
}

// One press does both jobs: it ends the drive, then takes back the step made before it. The
// drive's message must come first among the spoken lines, so front() is checked.
TEST(WalkKeys, UndoDuringADriveEndsTheDriveFirst) {
  Fixture f;
  f.place(demo_area(), kCentre, 10.0);
  press(f, 38);
  f.state.drive.car = DriveState{};
  f.said();
  press(f, 8);
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_EQ(f.said().front(), "Virtual drive ended. Exploring from this position.");
  EXPECT_EQ(f.state.walk.lat, kCentre.lat);
  EXPECT_EQ(f.state.walk.heading, 10.0);
}

TEST(WalkKeys, SnapReachesAStreetAtAHundredMetresAndNoFartherAndSaysWhere) {
  struct Case {
    double east_m;
    bool moves;
    std::string said;
  } cases[] = {
      {99.99, true, "On Long Road, 100 metres from where you were."},
      {100.01, false, "No mapped street within 100 metres."},
      {0.2, false, "Already on Long Road."},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.place(test_area(kCentre), offset(kCentre, 0, c.east_m), 45.0);
    press(f, 'S');
    // Kept in a variable because a second call to said() would no longer return these lines.
    const Strings said = f.said();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), c.said);
    if (c.moves) {
      EXPECT_NEAR(f.state.walk.lon, kCentre.lon, 1e-9);
      EXPECT_EQ(f.state.walk.heading, 45.0);
      EXPECT_EQ(f.state.walk.undo_history.size(), 1u);
    } else {
      // When nothing moves, no undo entry may appear, or the next undo would seem to do nothing.
      EXPECT_TRUE(f.state.walk.undo_history.empty());
    }
  }
  Fixture f;
  // An area without any roads gets its own message, different from the one for streets that are
  // too far away.
  Area bare = test_area(kCentre);
  bare.roads.clear();
  f.place(bare, kCentre);
  press(f, 'S');
  EXPECT_EQ(f.said(), Strings{"No mapped streets in this neighborhood."});
}

TEST(WalkKeys, CoordinatesMuteAndTheRouteKeysWithoutARoute) {
  Fixture f;
  // The coordinates are spoken rounded to six decimals: 47.6000004 becomes 47.600000 and
  // -122.3300006 becomes -122.330001.
  f.place(demo_area(), {47.6000004, -122.3300006});
  press(f, 'C');
  press(f, 'F');
  press(f, 'T');
  press(f, 'T', true);
  press(f, 'G', true);
  press(f, 'D');
  EXPECT_EQ(f.said(), (Strings{"Latitude 47.600000, longitude -122.330001",
                               "No active route. Ctrl+D finds a destination.", "No active route.",
                               "No active route.", "No route to recalculate.",
                               "Select a destination in a place or search list, then choose Drive tour."}));

  // Taken as a baseline, so the check below counts only the stop caused by muting.
  const int stops = f.audio->stops;
  press(f, 'M');
  EXPECT_TRUE(f.state.speech.muted);
  EXPECT_EQ(f.speech.cancels, 1);
  EXPECT_EQ(f.audio->stops, stops + 1);
  press(f, 'M');
  EXPECT_FALSE(f.state.speech.muted);
  EXPECT_EQ(f.said(),
            (Strings{"Automatic speech and spatial cues off.", "Automatic speech and spatial cues on."}));
  // Both are spoken: the first just before the silence begins.
  EXPECT_EQ(f.speech.spoken.back(), "Automatic speech and spatial cues on.");
  EXPECT_EQ(
      std::count(f.speech.spoken.begin(), f.speech.spoken.end(), "Automatic speech and spatial cues off."),
      1);
}

// Ending a drive writes session.json into the data folder, so the test needs a folder of its own.
// Declared before the fixture, it is destroyed after it.
TEST(WalkKeys, PauseResumeAndEndTheDrive) {
  DataFolder folder("walk_keys_drive");
  Fixture f;
  f.place(demo_area(), kCentre);
  f.state.drive.car = DriveState{};
  f.state.lists.screen = ui::Screen::NearbyPlaces;
  press(f, 'D');
  EXPECT_TRUE(f.state.drive.car->paused);
  // Both pausing and resuming stamp the drive's clock with the current time. After the two seconds
  // of pause the stamp is therefore fresh instead of two seconds old.
  EXPECT_EQ(f.state.drive.car->tick_clock, f.now());
  f.clock.advance(2s);
  press(f, 'D');
  EXPECT_FALSE(f.state.drive.car->paused);
  EXPECT_EQ(f.state.drive.car->tick_clock, f.now());
  // Remembered because U has two meanings: with a drive it ends only the drive, and without one it
  // cancels the route.
  const std::uint64_t generation = f.state.requests.route_generation;
  press(f, 'U');
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_EQ(f.said(), (Strings{"Virtual drive paused.", "Virtual drive resumed.",
                               "Virtual drive ended. You can explore from here."}));
  EXPECT_TRUE(folder.exists("session.json"));
  // Ending the drive leaves the screen and the route generation alone.
  EXPECT_EQ(f.state.lists.screen, ui::Screen::NearbyPlaces);
  EXPECT_EQ(f.state.requests.route_generation, generation);

  // With no drive left, U takes the cancel path. Although it reports no route, it still raises the
  // route generation by one, returns to the explore screen and moves the focus.
  press(f, 'U');
  EXPECT_EQ(f.said(), Strings{"No route to cancel."});
  EXPECT_EQ(f.state.requests.route_generation, generation + 1);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::Explore);
  EXPECT_EQ(f.window.focus().control, ui::Control::WalkButton);
}

// An engine with an output whose beacon remembers its target.
class BeaconAudio final : public audio::AudioEngine {
 public:
  bool has_output() const override { return true; }
  std::optional<Point> beacon_position() const override { return beacon; }
  void play_cue_at_angle(audio::Clip, double) override {}
  // The same target again switches the beacon off and returns false; a different target replaces
  // the old one and returns true.
  bool toggle_beacon(const Point& target, const Point&, double) override {
    // Coordinates are compared exactly, so the caller must pass the same values to switch the
    // beacon off.
    const bool same = beacon && beacon->lat == target.lat && beacon->lon == target.lon;
    beacon.reset();
    if (!same) beacon = target;
    return !same;
  }
  void stop_cues() override { beacon.reset(); }
  void update_listener(double, double, double, bool) override {}
  void update_cabin_audio(const audio::CabinAudioParams&) override {}
  bool cabin_playing() const override { return false; }
  void stop_cabin() override {}
  std::optional<Point> beacon;
};

// The muted answer takes precedence over the missing target, so the first press does not ask for a
// place.
TEST(WalkKeys, BeaconWithoutATargetAsksForOneOrSwitchesThePlayingBeaconOff) {
  Fixture f;
  f.place(demo_area(), kCentre);
  f.state.speech.muted = true;
  press(f, 'K');
  f.state.speech.muted = false;
  press(f, 'K');
  EXPECT_EQ(f.said(),
            (Strings{"Sound is muted. Press M to turn speech and spatial cues on.",
                     "Choose a nearby place or start a route, then press K for its audio beacon."}));

  // A beacon that is already playing can be switched off with K even when nothing is selected to
  // aim at.
  auto playing = std::make_shared<BeaconAudio>();
  playing->toggle_beacon({47.601, -122.331}, kCentre, 0.0);
  f.state.audio = playing;
  press(f, 'K');
  EXPECT_EQ(f.said(), Strings{"Audio beacon off."});
  EXPECT_FALSE(f.state.audio->beacon_position());
}

// A selected row is a target only when the list kind holds places and the screen shown is one that
// displays that list. Otherwise K answers as if nothing were selected.
TEST(WalkKeys, BeaconAimsAtTheSelectedRowOfAListOnItsScreen) {
  struct Case {
    ui::Screen screen;
    ui::ListKind kind;
    bool aims;
  } cases[] = {
      {ui::Screen::StreetPreview, ui::ListKind::RoadChoices, true},
      {ui::Screen::NearbyPlaces, ui::ListKind::AllPois, true},
      {ui::Screen::NearbyPlaces, ui::ListKind::CategoryPlaces, true},
      {ui::Screen::NearbyPlaces, ui::ListKind::DirectionalPlaces, true},
      {ui::Screen::Search, ui::ListKind::SearchResults, true},
      {ui::Screen::SavedPlaces, ui::ListKind::SearchResults, true},
      // The rows stay in the list after the screen changed.
      {ui::Screen::Explore, ui::ListKind::AllPois, false},
      {ui::Screen::NearbyPlaces, ui::ListKind::Categories, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto audio = std::make_shared<BeaconAudio>();
    f.state.audio = audio;
    f.place(demo_area(), kCentre);
    f.state.lists.screen = c.screen;
    f.state.lists.kind = c.kind;
    const Point end = offset(kCentre, 445, 0);
    // The first row lies thousands of kilometres away, so using the wrong row would show in the
    // spoken distance. The second has a separate destination name, which must be spoken instead of
    // its longer label.
    f.state.lists.rows = {{"Far away", 10.0, 10.0},
                          {"Third Avenue toward North, 3 metres", end.lat, end.lon, "Third Avenue end"}};
    f.window.at(ui::Control::PlacesList).list_count = 2;
    f.window.at(ui::Control::PlacesList).list_selection = 1;
    press(f, 'K');
    // The second press switches an aimed beacon off, or repeats the request for a target when the
    // first found none.
    press(f, 'K');
    if (c.aims) {
      // Named by the row's destination, with the distance from here.
      EXPECT_EQ(
          f.said(),
          (Strings{"Audio beacon on: Third Avenue end, 445 metres at 12 o'clock. Press K again to stop.",
                   "Audio beacon off."}));
    } else {
      EXPECT_EQ(f.said(),
                Strings(2, "Choose a nearby place or start a route, then press K for its audio beacon."));
    }
    EXPECT_FALSE(audio->beacon);
  }

  // Without an audio output the place is still described, followed by the reason for the silence.
  // The row is about 111 metres north and 75 west, which gives 134 metres at roughly 326 degrees,
  // or 11 o'clock when facing north.
  Fixture f;
  f.state.audio = audio::make_silent_audio_engine();
  f.place(demo_area(), kCentre);
  f.state.lists.screen = ui::Screen::NearbyPlaces;
  f.state.lists.kind = ui::ListKind::AllPois;
  f.state.lists.rows = {{"Little Park", 47.601, -122.331}};
  f.window.at(ui::Control::PlacesList).list_selection = 0;
  press(f, 'K');
  EXPECT_EQ(f.said(), Strings{"Little Park, 134 metres at 11 o'clock. No audio output device available for a "
                              "beacon."});
}

TEST(WalkKeys, NearestPlacesSpeakTenLabelsWithoutAddressPoints) {
  Fixture f;
  Area area = test_area(kCentre);
  f.place(area, kCentre);
  press(f, 'L');
  EXPECT_EQ(f.said(), Strings{"No nearby places."});

  // About 7 metres away, this is the nearest place of all, so it would come first if address
  // points were not left out.
  area.places.push_back(place_at("12 Long Road", "address", offset(kCentre, 5, 5)));
  for (int i = 1; i <= 12; ++i) {
    // Shops stand every 10 metres to the east, up to 120. Ten labels end with Shop 10 at 100
    // metres, and east is 3 o'clock when facing north.
    area.places.push_back(place_at("Shop " + format_int(i), "shop", offset(kCentre, 0, 10.0 * i)));
  }
  f.place(area, kCentre);
  press(f, 'L');
  const Strings said = f.said();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("Shop 1 near Long Road; shop, 10 metres at 3 o'clock. Shop 2 ")) << said[0];
  EXPECT_TRUE(said[0].ends_with(". Shop 10; shop, 100 metres at 3 o'clock.")) << said[0];
  EXPECT_EQ(said[0].find("12 Long Road"), std::string::npos);
  EXPECT_EQ(said[0].find("Shop 11"), std::string::npos);
}

TEST(WalkKeys, OptionsKeyOpensTheOptionsList) {
  Fixture f;
  f.place(demo_area(), kCentre);
  // Set to a later page so that the reset to the first one can be seen.
  f.state.lists.page = 3;
  press(f, 'Z');
  EXPECT_EQ(f.state.lists.kind, ui::ListKind::Options);
  EXPECT_EQ(f.state.lists.page, 0u);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::Options);
  EXPECT_EQ(f.window.focus().control, ui::Control::PlacesList);
  EXPECT_EQ(f.said(), Strings{std::string(ui::kOptionsIntro)});
}

// In the middle of the area the key answers at once and sends nothing. At 400 metres north the
// edge is near enough for one coverage request, sent without the clock being advanced.
TEST(WalkKeys, MapCheckKeyAsksNearTheEdgeWithoutWaitingAndAlwaysAnswers) {
  Fixture f;
  f.place(test_area(kCentre), kCentre);
  press(f, 'R');
  EXPECT_TRUE(f.sent().empty());
  f.place(test_area(kCentre), offset(kCentre, 400, 0));
  press(f, 'R');
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<request::LoadCoverage>(sent[0]));
  EXPECT_EQ(f.said(), (Strings{"The map here is current.", "Checking the map for your position."}));
}

}  // namespace
}  // namespace vl::explore
