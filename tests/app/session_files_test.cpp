/*
 * Saves and restores the session, the start-location preference and the driving settings through
 * real files, then compares the files, the state and the spoken sentences. Tests that touch the
 * disk build a DataFolder first, because the save and restore calls take no path and find the
 * folder through the environment. Without file_writes a save is done when its call returns; with
 * it the write runs on a thread, and finish_file_writes must come before the file or the
 * transcript is checked. The last tests cover how start-up settles the area in and out of Google
 * mode.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/file_writes.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "app/session_files.hpp"
#include "app/settings.hpp"
#include "app/speech.hpp"
#include "data/write_failure.hpp"
#include "map/demo.hpp"
#include "navigation/following.hpp"
#include "support/data_folder.hpp"
#include "support/held_save_lock.hpp"
#include "support/read_fault.hpp"
#include "support/state_fixture.hpp"

namespace {

using vl::ui::AppState;
using vl::ui::testing::DataFolder;

TEST(SessionHandlers, TheSessionSavedOnExitIsRestoredAtTheNextStart) {
  DataFolder data("session_handlers_test");
  AppState state;
  vl::ui::restore_session(state);
  EXPECT_EQ(state.area.name, vl::kDemoAreaName) << "no file: the demo";
  EXPECT_EQ(state.walk.lat, state.area.center.lat);

  state.walk.lat += 0.001;
  // More than two full turns. The heading is stored as it is and not wrapped to 5, which the check
  // after the restore relies on.
  state.walk.heading = 725.0;
  state.walk.step_index = 4;
  state.walk.turn_increment = 45.0;
  vl::ui::save_session(state);

  // A second state stands for the next start: what it holds after the restore can have come from
  // the file alone.
  AppState next;
  vl::ui::restore_session(next);
  EXPECT_EQ(next.area, state.area);
  EXPECT_EQ(next.walk.lat, state.walk.lat);
  EXPECT_EQ(next.walk.lon, state.walk.lon);
  EXPECT_EQ(next.walk.heading, 725.0);
  EXPECT_EQ(next.walk.step_index, 4u);
  EXPECT_EQ(next.walk.turn_increment, 45.0);
}

// Another program wrote the session after start-up: this run's save keeps
// its parts where this run changed nothing, and writes the ones it changed.
TEST(SessionHandlers, ASessionAnotherProgramWroteKeepsWhatThisRunDidNotChange) {
  // The first state just puts a session on the disk, so that the run under test starts from a file
  // and has something to compare its own changes with.
  DataFolder data("session_handlers_merge_test");
  AppState first;
  vl::ui::restore_session(first);
  vl::ui::save_session(first);

  AppState state;
  vl::ui::restore_session(state);
  // The other writer walked on and chose 50 m steps.
  vl::ui::Session theirs = vl::ui::parse_session(data.read("session.json")).value();
  theirs.point.lat += 0.002;
  theirs.heading = 90.0;
  theirs.step = 4;
  data.write("session.json", vl::ui::write_session(theirs));

  // The turn is the one thing this run changes, so the save has to take point, heading and step
  // from the file as it is now, not from this run's older copy.
  state.walk.turn_increment = 30.0;
  vl::ui::save_session(state);
  vl::ui::Session saved = vl::ui::parse_session(data.read("session.json")).value();
  EXPECT_EQ(saved.point, theirs.point);
  EXPECT_EQ(saved.heading, 90.0);
  EXPECT_EQ(saved.step, 4u);
  EXPECT_EQ(saved.turn, 30.0);

  // A move of this run is this run's.
  state.walk.lat -= 0.001;
  vl::ui::save_session(state);
  saved = vl::ui::parse_session(data.read("session.json")).value();
  // After a move, point and heading on the disk agree with this run's walk, while the step, which
  // this run left alone, is still the other writer's 4.
  EXPECT_EQ(saved.point.lat, state.walk.lat);
  EXPECT_EQ(saved.heading, state.walk.heading);
  EXPECT_EQ(saved.step, 4u);
}

TEST(SessionHandlers, GoogleModeSavesOnlyThePlaceholder) {
  DataFolder data("session_handlers_google_test");
  AppState state;
  vl::ui::restore_session(state);
  state.settings.google_mode = true;
  vl::ui::save_session(state);
  auto saved = vl::ui::parse_session(data.read("session.json"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The whole area is compared: the placeholder is centred on the walker's position, and nothing
  // of the demo map that restore_session loaded may reach the file.
  EXPECT_EQ(saved->area, vl::ui::google_placeholder_area({state.walk.lat, state.walk.lon}));
  EXPECT_FALSE(saved->route);
}

// Reads the transcript in the state itself and not the fixture's speech, so it also works for a
// plain AppState. The entries are copied, oldest first, and later sentences do not change a list
// already taken.
std::vector<std::string> said(const AppState& state) {
  return {state.speech.transcript.entries().begin(), state.speech.transcript.entries().end()};
}

TEST(SessionHandlers, AFailedSaveChangesNothingAndSaysWhatWasNotSaved) {
  DataFolder data("session_handlers_fail_test");
  // The data folder's path is taken by a file: the folder cannot be made.
  data.write("placeholder", "");
  // Has to follow the DataFolder and the write of the placeholder: from here on the program's data
  // folder is the path of an empty file.
  vl::ui::testing::set_env("VANTERLOOK_DATA", (data.path() / "placeholder").string().c_str());
  vl::ui::testing::StateFixture f;
  AppState& state = f.state;
  // Restoring under such a path counts as having no file: the demo is loaded without a sentence,
  // so the two lines expected below come from the two saves.
  vl::ui::restore_session(state);
  vl::ui::save_session(state);
  EXPECT_EQ(state.area.name, vl::kDemoAreaName);
  EXPECT_FALSE(vl::ui::save_start_location_preference(state, true));
  const std::vector<std::string> lines = said(state);
  ASSERT_EQ(lines.size(), 2u);
  // The comparison stops where the system's own words begin, since these differ between platforms.
  const std::string why = ": a file stands where the data folder should be. The system said: ";
  EXPECT_TRUE(lines[0].starts_with("The session was not saved" + why)) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("The start-location preference was not saved" + why)) << lines[1];
}

// Another program keeps the save lock past the wait: the session on the
// disk stays as it was, and the sentence says the file is in use.
TEST(SessionHandlers, ASaveWhileAnotherProgramKeepsTheSaveLockIsRefusedAndSaid) {
  DataFolder data("session_handlers_lock_test");
  vl::ui::testing::StateFixture f;
  vl::ui::restore_session(f.state);
  vl::ui::save_session(f.state);
  const std::string before = data.read("session.json");
  ASSERT_FALSE(before.empty());
  // Gives the refused save something new to write. Without a move, an unchanged file would not
  // show that the save was held back.
  f.state.walk.lat += 0.001;
  {
    // The lock is held for this block and let go at its end. taken() is asserted first, because a
    // lock that was not obtained would let the save through and the test would check nothing.
    vl::testing::HeldSaveLock held;
    ASSERT_TRUE(held.taken());
    vl::ui::save_session(f.state);
  }
  const std::vector<std::string> lines = said(f.state);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with("The session was not saved: another program is using the file. The system said: "))
      << lines[0];
  EXPECT_EQ(data.read("session.json"), before);
}

// The program saves the session on a thread of its own: the saves keep their
// order, so the last one is on the disk, and a failure is said from the tick.
TEST(SessionHandlers, OnTheSaveThreadTheLastSessionIsKeptAndAFailureIsSaidFromTheTick) {
  {
    // The block ends this DataFolder's life before the second one is built below, so the two never
    // stand at the same time.
    DataFolder data("session_handlers_thread_test");
    AppState state;
    state.file_writes = std::make_shared<vl::ui::FileWrites>();
    vl::ui::restore_session(state);
    // Five saves in a row, steps 1 to 5, without waiting in between. Were their order lost, an
    // earlier step could end up on the disk in place of the 5 expected below.
    for (std::uint64_t step = 1; step <= 5; ++step) {
      state.walk.step_index = step;
      vl::ui::save_session(state);
    }
    // Waits for the writes handed to the thread. A read before this could find an earlier step or
    // no file.
    vl::ui::finish_file_writes(state);
    auto saved = vl::ui::parse_session(data.read("session.json"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->step, 5u);
    EXPECT_TRUE(said(state).empty());
  }
  DataFolder data("session_handlers_thread_fail_test");
  data.write("placeholder", "");
  vl::ui::testing::set_env("VANTERLOOK_DATA", (data.path() / "placeholder").string().c_str());
  vl::ui::testing::StateFixture f;
  f.state.file_writes = std::make_shared<vl::ui::FileWrites>();
  vl::ui::save_session(f.state);
  // Holds whether or not the thread has already failed: save_session leaves the sentence to
  // finish_file_writes, which speaks on the caller's thread.
  EXPECT_TRUE(said(f.state).empty());
  vl::ui::finish_file_writes(f.state);
  const std::vector<std::string> lines = said(f.state);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with("The session was not saved: a file stands where the data folder should be."))
      << lines[0];
}

// While walking the tick saves the session once a minute and tries again
// after a failure: the failure is said once, until a save succeeds again.
TEST(SessionHandlers, TheTicksSaveSaysAFailureOnceUntilASaveSucceeds) {
  using namespace std::chrono_literals;
  DataFolder data("session_handlers_tick_fail_test");
  data.write("placeholder", "");
  // The same path plays two parts: an empty file that blocks the data folder now, and the folder
  // itself once the file is removed.
  const std::filesystem::path folder = data.path() / "placeholder";
  vl::ui::testing::set_env("VANTERLOOK_DATA", folder.string().c_str());
  vl::ui::testing::StateFixture f;
  f.state.file_writes = std::make_shared<vl::ui::FileWrites>();
  vl::ui::restore_session(f.state);
  // A step every 10 s, and the tick's share every 100 ms.
  const auto walk_for = [&](std::chrono::seconds time) {
    for (auto passed = 0ms; passed < time; passed += 100ms) {
      if (passed % 10s == 0ms) f.state.walk.lat += 0.0001;
      f.clock.advance(100ms);
      vl::ui::save_session_when_due(f.state, f.clock.now());
      vl::ui::finish_file_writes(f.state);
    }
  };
  // Long enough for more than one failed try at a save a minute, yet a single sentence is
  // expected.
  walk_for(3min);
  std::vector<std::string> lines = said(f.state);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(
      lines[0].starts_with("The session was not saved: a file stands where the data folder should be."))
      << lines[0];

  // Takes the blocking file away, so the next due save can create the folder and succeed. That
  // success is silent, but it lets a later failure be spoken again.
  std::filesystem::remove(folder);
  walk_for(1min);
  EXPECT_EQ(said(f.state).size(), 1u) << "the retry succeeded silently";
  ASSERT_TRUE(std::filesystem::exists(folder / "session.json"));

  std::filesystem::remove(folder / "session.json");
  // A folder under the file's own name makes the save fail for another reason. The sentence is new
  // because a save succeeded in between, and two minutes of failing tries still add just one.
  std::filesystem::create_directory(folder / "session.json");
  walk_for(2min);
  lines = said(f.state);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("The session was not saved: a folder stands where the file should be."))
      << lines[1];
}

TEST(SessionHandlers, UnreadableFilesAreSaidOnceAndKeptAsideAtTheNextSave) {
  struct Case {
    const char* file;
    const char* damage;
    std::function<void(AppState&)> read;
    std::function<void(AppState&)> write;
    std::string sentence;
  };
  // The damage differs in reach. Latitude 95 spoils the whole session, and {} lacks the one choice
  // the preferences hold. In the driving settings the signal wait of 31 alone is refused, while
  // ev_volume 40 stays in use. ASSERT_TRUE may stand in a lambda here because the lambda returns
  // void.
  const Case cases[] = {
      {"session.json", R"({"point":{"lat":95,"lon":0}})", [](AppState& s) { vl::ui::restore_session(s); },
       [](AppState& s) { vl::ui::save_session(s); },
       "Your saved session could not be read, so you start in the demo neighborhood. It is kept as "
       "session.json.unreadable when the session is next saved."},
      {"preferences.json", "{}", [](AppState& s) { (void)vl::ui::read_start_location_preference(s); },
       [](AppState& s) { (void)vl::ui::save_start_location_preference(s, false); },
       "Your start-location preference could not be read, so you are asked again. It is kept as "
       "preferences.json.unreadable."},
      {"driving_settings.json", R"({"ev_volume":40,"signal_wait_seconds":31})",
       [](AppState& s) { (void)vl::ui::restore_settings(s); },
       [](AppState& s) { ASSERT_TRUE(vl::ui::save_settings(s.settings).ok()); },
       "Some driving settings could not be read, so the default applies for signal wait; the others are "
       "kept. "
       "It is kept as driving_settings.json.unreadable when the options are next saved."},
  };
  for (const Case& c : cases) {
    DataFolder data("session_handlers_unreadable_test");
    data.write(c.file, c.damage);
    vl::ui::testing::StateFixture f;
    c.read(f.state);
    EXPECT_EQ(said(f.state), std::vector<std::string>{c.sentence}) << c.file;
    // Reading must leave the damaged file in place; it is the save below that moves it aside.
    EXPECT_EQ(data.read(c.file), c.damage) << c.file << ": reading changed it";
    c.write(f.state);
    // The copy has to match the damaged text exactly, and the next check makes sure that the save
    // also put a new file under the old name.
    EXPECT_EQ(data.read(std::string(c.file) + ".unreadable"), c.damage) << c.file;
    EXPECT_NE(data.read(c.file), c.damage) << c.file;
  }
}

// A file of the user's that could not be read (another program holds it,
// the system refuses it) is no damage: start-up says why, nothing is kept
// aside, and nothing of this run, which never saw what it holds, replaces
// it: each save says so.
TEST(SessionHandlers, AFileThatCouldNotBeReadIsSaidAndLeftAsItIs) {
  struct File {
    const char* name;
    std::function<void(AppState&)> read;
    std::function<void(AppState&)> write;  // says what was not saved
    const char* what;                      // as start-up names it
    const char* then;                      // the start-up sentence after the reason
    const char* not_saved;
  };
  const File files[] = {
      {"session.json", [](AppState& s) { vl::ui::restore_session(s); },
       [](AppState& s) { vl::ui::save_session(s); }, "Your saved session",
       ". You start in the demo neighborhood, and the file is left as it is.", "The session"},
      {"preferences.json", [](AppState& s) { (void)vl::ui::read_start_location_preference(s); },
       [](AppState& s) { (void)vl::ui::save_start_location_preference(s, false); },
       "Your start-location preference", ". You are asked again, and the file is left as it is.",
       "The start-location preference"},
      {"driving_settings.json", [](AppState& s) { (void)vl::ui::restore_settings(s); },
       [](AppState& s) {
         s.settings.live_traffic = false;
         // save_settings takes the settings without the state and returns a Status, so it cannot
         // speak. The lambda announces the failure itself, which lets the loop expect a sentence
         // from each of the three writes alike.
         if (vl::Status saved = vl::ui::save_settings(s.settings); !saved)
           vl::ui::announce(
               s, vl::not_saved_sentence("The options change", "driving_settings.json", saved.error()));
       },
       "Your driving settings", ". The defaults apply, and the file is left as it is.", "The options change"},
  };
  struct Fault {
    const char* error;
    std::string why;  // as start-up says it
  };
  // A file held by another program gets a plain explanation before the system's words, while a
  // refused permission is passed on as the system put it. In the sentence of the save, both appear
  // as the bare error.
  const Fault faults[] = {
      {vl::testing::kHeldRead,
       std::string("another program is using the file. The system said: ") + vl::testing::kHeldRead},
      {"Permission denied (os error 13)", "Permission denied (os error 13)"},
  };
  for (const File& file : files) {
    for (const Fault& fault : faults) {
      const std::string what = std::string(file.name) + ", " + fault.error;
      DataFolder data("session_handlers_not_read_test");
      // What an earlier run left: it reads well.
      {
        // Writes a good file before the fault exists. The state is gone at the end of the block,
        // so the run under test knows nothing of the contents, such as the ev_volume of 40.
        vl::ui::testing::StateFixture earlier;
        earlier.state.settings.ev_volume = 40;
        file.write(earlier.state);
        ASSERT_TRUE(said(earlier.state).empty()) << what;
      }
      const std::string before = data.read(file.name);
      ASSERT_FALSE(before.empty()) << what;
      vl::ui::testing::StateFixture f;
      // Set up after the earlier run's write and kept until the end of the round, so that it
      // covers the start-up read as well as the save.
      vl::testing::ReadFault held(file.name, fault.error);
      file.read(f.state);
      file.write(f.state);
      vl::ui::finish_file_writes(f.state);
      // Both sentences are compared in full and in order. For session.json with the refused
      // permission the first begins "Your saved session could not be read: Permission denied (os
      // error 13). You start in the demo neighborhood", and the second ends "The system said:
      // Permission denied (os error 13)."
      EXPECT_EQ(
          said(f.state),
          (std::vector<std::string>{
              file.what + (" could not be read: " + fault.why) + file.then,
              std::string(file.not_saved) +
                  " was not saved: the file could not be read, so it is left as it is. The system said: " +
                  fault.error + "."}))
          << what;
      EXPECT_EQ(data.read(file.name), before) << what;
      // An .unreadable copy is for damage. A file that was merely out of reach must not be moved
      // aside.
      EXPECT_FALSE(data.exists(std::string(file.name) + ".unreadable")) << what;
    }
  }
}

// Driving settings left alone at start-up are written once they read: the
// options changed from the defaults on top of what the file holds.
TEST(SessionHandlers, SettingsThatCouldNotBeReadKeepTheirKeysAtTheNextSave) {
  DataFolder data("session_handlers_settings_not_read_test");
  data.write("driving_settings.json", R"({"ev_volume":40})");
  vl::ui::testing::StateFixture f;
  AppState& state = f.state;
  {
    // The fault ends with this block, so the start-up read fails and the save below can read the
    // file.
    vl::testing::ReadFault held("driving_settings.json", vl::testing::kHeldRead);
    (void)vl::ui::restore_settings(state);
  }
  EXPECT_EQ(state.settings.ev_volume, vl::ui::Settings{}.ev_volume);
  state.settings.live_traffic = false;
  ASSERT_TRUE(vl::ui::save_settings(state.settings).ok());
  // Read back from the disk and not from the state, whose ev_volume is still the default. The 40
  // shows that a value this run never changed does not overwrite the file's.
  const vl::ui::Settings saved = vl::ui::read_settings();
  EXPECT_EQ(saved.ev_volume, 40);
  EXPECT_FALSE(saved.live_traffic);
}

TEST(SessionHandlers, SettingsAndTheStartLocationChoiceComeFromTheDataFolder) {
  DataFolder data("session_handlers_settings_test");
  AppState state;
  // No value means that no choice was made yet, which is different from a stored false.
  EXPECT_EQ(vl::ui::read_start_location_preference(state), std::nullopt);
  vl::ui::save_start_location_preference(state, true);
  EXPECT_EQ(data.read("preferences.json"), R"({"start_at_pc_location":true})");
  EXPECT_EQ(vl::ui::read_start_location_preference(state), true);

  data.write("driving_settings.json", R"({"google_mode":true,"ev_volume":40})");
  // A null value removes the variable, so a key set on the machine that runs the tests cannot
  // change the result.
  vl::ui::testing::set_env("VANTERLOOK_GOOGLE_KEY", nullptr);
  // The result tells whether Google mode can start, and it needs both the stored setting and a
  // key. The setting in the state stays true even where the result is false, so the two must not
  // be mixed up.
  EXPECT_FALSE(vl::ui::restore_settings(state)) << "no Google key";
  EXPECT_EQ(state.settings.ev_volume, 40);
  EXPECT_TRUE(state.settings.google_mode) << "start-up turns it off for the run only";

  vl::ui::testing::set_env("VANTERLOOK_GOOGLE_KEY", "secret");
  EXPECT_TRUE(vl::ui::restore_settings(state));
  data.write("driving_settings.json", R"({"google_mode":false})");
  EXPECT_FALSE(vl::ui::restore_settings(state)) << "no key is needed for OpenStreetMap";
  // The environment belongs to the whole process, so the key is removed again for the tests that
  // follow.
  vl::ui::testing::set_env("VANTERLOOK_GOOGLE_KEY", nullptr);
}

}  // namespace

namespace {

TEST(SessionHandlers, GoogleModeStartsOnAnEmptyPlaceholderAndAsksForTheNeighbourhoodHere) {
  vl::ui::testing::StateFixture f;
  f.state.walk.lat = 47.6;
  f.state.walk.lon = -122.33;
  // A route of two points with one maneuver, enough for build_route to accept it. The state needs
  // a route to begin with, or its removal below would prove nothing.
  auto restored = vl::build_route("Market", {47.61, -122.33}, {{47.6, -122.33}, {47.61, -122.33}},
                                  {{0.0, "Head north", 0.0}});
  ASSERT_TRUE(restored.ok());
  f.state.routes.active = vl::new_active_route(std::move(restored).value());
  vl::ui::start_google_mode(f.state);
  EXPECT_FALSE(f.state.routes.active) << "the restored route is dropped";
  EXPECT_EQ(f.state.area, vl::ui::google_placeholder_area({47.6, -122.33}));
  EXPECT_EQ(f.state.area.version, 10);
  EXPECT_TRUE(f.state.requests.in_flight);
  auto sent = f.sent();
  // The order matters: the worker is told of Google mode before it gets the load that should run
  // in that mode. The load is the request that sets in_flight, and the pair is announced with one
  // sentence.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(vl::write_worker_request(sent[0]), R"({"SetGoogleMode":{"google_mode":true}})");
  EXPECT_EQ(
      vl::write_worker_request(sent[1]),
      R"({"LoadNeighborhood":{"target":{"name":"Current position","point":{"lat":47.6,"lon":-122.33}}}})");
  EXPECT_EQ(f.speech.spoken, std::vector<std::string>{std::string(vl::ui::kRequestSent)});
}

TEST(SessionHandlers, OutsideGoogleModeAGoogleMadeAreaGivesWayToTheEmptyOpenStreetMapMapHere) {
  vl::Area google = vl::ui::google_placeholder_area({51.0, 0.0});
  // With another name and a place added, the area no longer equals the placeholder, yet it must
  // still be recognised as made by Google.
  google.name = "Current position";
  google.places.push_back(
      {"Pine Corner Cafe", "coffee shop", "", {51.0004, 0.0}, "Food and drink", "", "", ""});
  struct Case {
    const char* what;
    vl::Area area;
    bool google_mode;
    bool replaced;
  };
  const Case cases[] = {
      {"the Google placeholder", vl::ui::google_placeholder_area({51.0, 0.0}), false, true},
      {"a Google neighbourhood", google, false, true},
      {"the Google placeholder in Google mode", vl::ui::google_placeholder_area({51.0, 0.0}), true, false},
      {"the demo", vl::demo_area(), false, false},
  };
  for (const Case& c : cases) {
    AppState state;
    state.area = c.area;
    // Away from the area's centre at 51.0, 0.0, so that a replacement put around the old centre
    // instead of the walker would be noticed.
    state.walk.lat = 51.001;
    state.walk.lon = 0.002;
    state.settings.google_mode = c.google_mode;
    vl::ui::settle_area_for_source(state);
    EXPECT_EQ(state.area, c.replaced ? vl::ui::osm_placeholder_area({51.001, 0.002}) : c.area) << c.what;
  }
}

}  // namespace
