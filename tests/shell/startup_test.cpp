/*
 * Runs start_up, hand_over_to_running_copy and shut_down, and checks what they do and in which
 * order. script() sets what the recorded features answer and lists the calls made to them, while
 * window.log lists what the window was asked to do. The start tests pass load_speech as the
 * callback, so the status in the welcome shows that it ran before the text was built. The test of
 * a second copy works on a data folder and its lock instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "data/folder_lock.hpp"
#include "data/system.hpp"
#include "feature_recorders.hpp"
#include "map/demo.hpp"
#include "map/position_texts.hpp"
#include "shell/startup.hpp"
#include "support/data_folder.hpp"

namespace vl::ui {
namespace {

using testing::script;
using Calls = std::vector<std::string>;

// Kept apart from the ending, since the street, the heading or a coverage notice can follow it.
const std::string kWelcomeStart =
    "Vanterlook. Demo neighborhood (fictional). NVDA connected. Explore with the top-row actions, or press "
    "Escape for virtual walking. F1 opens the README in your browser. ";
const std::string kWelcome =
    kWelcomeStart + current_street_text(demo_area(), kDemoCenterLat, kDemoCenterLon) + ", facing North.";

void load_speech(AppState& state) { state.speech.nvda_status = "NVDA connected"; }

// Puts the state back to before the window shows: messages are held, and the empty status can only
// be filled by the callback.
struct StartupFixture : testing::UiFixture {
  StartupFixture() {
    state.speech.window_shown = false;
    state.speech.nvda_status.clear();
  }
};

TEST(StartUp, FirstStartGreetsThenAsksTheStartLocationQuestion) {
  StartupFixture f;
  start_up(f.state, load_speech);
  // The question goes to the window as a prompt, so the welcome is the only transcript entry.
  EXPECT_EQ(f.state.speech.transcript.entries(), (std::deque<std::string>{kWelcome}));
  EXPECT_EQ(f.speech.spoken, (Calls{kWelcome}));
  EXPECT_EQ(f.state.lists.screen, Screen::Explore);
  EXPECT_EQ(f.window.focus().control, Control::WalkButton);
  EXPECT_EQ(f.window.text(Control::HeadingEdit), "0");
  EXPECT_EQ(f.window.text(Control::TurnEdit), "15");
  // The question comes last, when the window is visible and the timer already runs.
  EXPECT_EQ(f.window.log,
            (Calls{"show window", "timer",
                   "question: Vanterlook starting location: " + std::string(kStartLocationQuestion)}));
  // The whole list is compared, so an added, missing or moved step fails here. It ends with the
  // answer no being saved, and no PC location is requested.
  EXPECT_EQ(script().calls, (Calls{"start_worker", "restore_session", "restore_settings", "open_audio_output",
                                   "settle_area_for_source", "reset_walk_announcer", "project_route_progress",
                                   "read_preferences", "save_preferences false"}));
}

TEST(StartUp, AStoredAnswerIsNotAskedAgain) {
  // A stored no differs from no stored answer: both stored values suppress the question.
  for (bool stored : {true, false}) {
    StartupFixture f;
    script().stored_preference = stored;
    start_up(f.state, load_speech);
    EXPECT_EQ(f.state.start_at_pc_location, stored);
    EXPECT_EQ(f.window.log, (Calls{"show window", "timer"}));
    // After a stored no, nothing follows the reading; the answer is not saved a second time.
    EXPECT_EQ(script().calls.back(), stored ? "request_pc_location" : "read_preferences");
  }
}

TEST(StartUp, YesRequestsThePcLocationAndAnOldMapIsCheckedLast) {
  StartupFixture f;
  f.window.yes_no_answer = true;
  script().map_needs_check = true;
  start_up(f.state, load_speech);
  EXPECT_TRUE(f.state.start_at_pc_location);
  // Only the last three calls matter here: the answer is saved before the location is requested,
  // and the map check follows both.
  Calls tail(script().calls.end() - 3, script().calls.end());
  EXPECT_EQ(tail, (Calls{"save_preferences true", "request_pc_location", "check_map_coverage_forced"}));
}

TEST(StartUp, MissingGoogleKeyIsSaidFirstAndSpokenOnceTheWindowShows) {
  StartupFixture f;
  script().google_mode = true;
  script().google_key_found = false;
  start_up(f.state, load_speech);
  EXPECT_FALSE(f.state.settings.google_mode);
  // The notice about the key arises before the window shows. It is held with the welcome and
  // spoken ahead of it.
  EXPECT_EQ(f.speech.spoken, (Calls{std::string(kGoogleKeyMissing), kWelcome}));
  EXPECT_EQ(f.window.text(Control::MapCreditsLabel), kOsmMapCredits);
  EXPECT_EQ(std::count(script().calls.begin(), script().calls.end(), "start_google_mode"), 0);
}

TEST(StartUp, GoogleModeWithAKeyStartsItsNeighbourhoodAndCredits) {
  StartupFixture f;
  script().google_mode = true;
  script().google_key_found = true;
  start_up(f.state, load_speech);
  EXPECT_TRUE(f.state.settings.google_mode);
  EXPECT_EQ(f.window.text(Control::MapCreditsLabel), kGoogleMapCredits);
  EXPECT_EQ(f.window.text(Control::ServiceCreditsLabel), kGoogleServiceCredits);
  EXPECT_EQ(std::count(script().calls.begin(), script().calls.end(), "start_google_mode"), 1);
}

TEST(StartUp, DegreeFieldsShowWholeDegrees) {
  StartupFixture f;
  // Both values are rounded for display: 359.6 becomes 360 and is not wrapped to 0, and 22.4
  // becomes 22.
  script().heading = 359.6;
  script().turn = 22.4;
  start_up(f.state, load_speech);
  EXPECT_EQ(f.window.text(Control::HeadingEdit), "360");
  EXPECT_EQ(f.window.text(Control::TurnEdit), "22");
}

TEST(StartUp, WelcomeEndsWithTheStreetAndHeadingOrTheCoverageNotice) {
  const struct {
    // Half a degree of latitude is about 55 km, which puts the saved position far off the demo map
    // and brings up the notice. A heading of -45 reads as North West, the same as 315.
    double north_deg;
    double heading;
    std::string ending;
  } cases[] = {
      {0.0, 90.0, current_street_text(demo_area(), kDemoCenterLat, kDemoCenterLon) + ", facing East."},
      {0.0, -45.0, current_street_text(demo_area(), kDemoCenterLat, kDemoCenterLon) + ", facing North West."},
      {0.5, 0.0, "Map coverage is loading for your saved position."},
  };
  for (const auto& c : cases) {
    StartupFixture f;
    script().north_of_centre_deg = c.north_deg;
    script().heading = c.heading;
    start_up(f.state, load_speech);
    EXPECT_EQ(f.state.speech.transcript.entries().back(), kWelcomeStart + c.ending);
  }
}

// A second start on a folder that another copy holds says so and goes,
// before anything of the folder is read or written; a start on a free
// folder holds it from then on.
TEST(StartUp, ASecondCopyOnTheSameFolderSaysSoAndEndsWithoutTouchingIt) {
  testing::DataFolder folder("startup_second_copy");
  folder.write("session.json", "not read");
  // Held by this test, the lock plays the part of the running copy. The wait of zero makes the
  // attempt return at once.
  LockAttempt first = take_lock(data_folder_lock_path(kCopyLockFileName), std::chrono::milliseconds(0));
  ASSERT_TRUE(first.held);
  const auto listed = [&] {
    std::vector<std::string> names;
    // Names and sizes together reveal new files and changed lengths. The iterator's order is
    // unspecified, so the list is sorted before it is compared.
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      names.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()));
    std::sort(names.begin(), names.end());
    return names;
  };
  // Listed after the lock is taken, so whatever taking it leaves in the folder is in both lists.
  const std::vector<std::string> before = listed();
  std::vector<std::string> said;
  EXPECT_TRUE(hand_over_to_running_copy([&](std::string_view s) { said.emplace_back(s); }));
  EXPECT_EQ(said, (Calls{std::string(kAlreadyRunning)}));
  EXPECT_EQ(listed(), before);

  first.held.reset();
  said.clear();
  // False means that the start may go on. The lock stays held after the call returns, which the
  // failed attempt below proves.
  EXPECT_FALSE(hand_over_to_running_copy([&](std::string_view s) { said.emplace_back(s); }));
  EXPECT_TRUE(said.empty());
  EXPECT_FALSE(take_lock(data_folder_lock_path(kCopyLockFileName), std::chrono::milliseconds(0)).held);
  // No local object owns that lock, so it has to be given up explicitly.
  release_data_folder();
}

TEST(ShutDown, SavesTheSession) {
  testing::UiFixture f;
  shut_down(f.state);
  EXPECT_EQ(script().calls, (Calls{"save_session"}));
}

}  // namespace
}  // namespace vl::ui
