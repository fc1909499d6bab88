/*
 * Checks the options from single steps up to the whole change. Tables of start, step and result
 * drive the step functions, the row table is compared with the settings fields, and change_option
 * then runs against an in-memory window, a data folder of its own and a worker channel. A change
 * of map source is the longest path: it needs no request running and, for Google Maps, a key from
 * the environment, and it then saves the setting, replaces the map, ends a drive or route and
 * sends two requests. The environment is shared by the whole process, so tests that set the key
 * clear it again.
 */
#include "screens/options.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/controls.hpp"
#include "app/lists.hpp"
#include "app/option_rows.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "explore/explore_fixture.hpp"
#include "google/google_key.hpp"
#include "map/demo.hpp"
#include "support/data_folder.hpp"
#include "support/environment.hpp"
#include "worker/messages.hpp"

namespace vl::ui {
namespace {

using Lines = std::vector<std::string>;

// A row by its label, so that the tests follow the table's order.
std::size_t row_labelled(std::string_view label) {
  const std::span<const OptionRow> rows = option_row_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].label == label) return i;
  }
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an index
  // one past the last row.
  ADD_FAILURE() << "no row " << label;
  return rows.size();
}

// Found by its effect and not by its label, so that the wording of the row can change without
// touching these tests.
const std::size_t kMapSourceRow = option_row_with(OptionEffect::map_source);

// The stops are the multiples of five from 0 to 30. A value between two stops first moves to the
// nearest one and is then stepped: 27 becomes 25 and +1 makes it 30, while 28 becomes 30 and +1
// wraps it to 0. A value above 30 counts as 30, so 31 stepped down gives 25.
TEST(OptionSteps, SignalWaitStepsByFiveAndWrapsAtBothEnds) {
  struct Case {
    int from, step, to;
  };
  const Case cases[] = {
      {0, +1, 5},
      {25, +1, 30},
      {30, +1, 0},
      {0, -1, 30},
      {5, -1, 0},
      // Off the steps: first to the nearest one, then one step.
      {27, +1, 30},
      {27, -1, 20},
      {28, -1, 25},
      {28, +1, 0},
      {2, -1, 30},
      {3, -1, 0},
      // Beyond the range start-up accepts: the last step.
      {255, +1, 0},
      {31, -1, 25},
  };
  for (const Case& c : cases) {
    // The wait is passed as a byte; 255, the largest value in the table, is also the largest that
    // this cast leaves unchanged.
    EXPECT_EQ(step_signal_wait(static_cast<std::uint8_t>(c.from), c.step), c.to)
        << c.from << " stepped " << c.step;
  }
}

// The same rule as for the signal wait, with stops from 10 to 130 and fractions allowed. 37.5 lies
// midway between 35 and 40 and counts as 35, so it goes to 40 or 30. 12.5 counts as 10, so a step
// down wraps to 130.
TEST(OptionSteps, FallbackSpeedStepsByFiveAndNeverLeavesTenToOneHundredThirty) {
  struct Case {
    double from;
    int step;
    double to;
  };
  const Case cases[] = {
      {35.0, +1, 40.0},
      {125.0, +1, 130.0},
      {130.0, +1, 10.0},
      {10.0, -1, 130.0},
      {15.0, -1, 10.0},
      // Ties go to the lower step.
      {37.5, +1, 40.0},
      {37.5, -1, 30.0},
      {12.5, -1, 130.0},
      {127.5, +1, 130.0},
      {128.0, +1, 10.0},
      {128.0, -1, 125.0},
      {36.0, -1, 30.0},
      {38.0, -1, 35.0},
      {10.000000000000002, -1, 130.0},
      {129.99999999999997, +1, 10.0},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ compares doubles exactly, so a step has to land on the multiple of five itself and
    // not just close to it. The starts a hair above 10 and below 130 show that such noise does not
    // cost an extra step.
    EXPECT_EQ(step_fallback_speed(c.from, c.step), c.to) << c.from << " stepped " << c.step;
  }
}

// The stops are uneven and the ends hold instead of wrapping: 250 stepped down stays 250. An odd
// value goes to the nearest stop first, so 3000 counts as 2048 and steps to 5120 or 1024, and 100
// counts as 250 and steps up to 500.
TEST(OptionSteps, DataBudgetStepsAlongItsStopsAndStopsAtBothEnds) {
  struct Case {
    std::uint64_t from;
    int step;
    std::uint64_t to;
    const char* said;  // the row's words for `to`
  };
  const Case cases[] = {
      {1024, +1, 2048, "2 GB"},    {1024, -1, 500, "500 MB"},       {250, -1, 250, "250 MB"},
      {51200, +1, 51200, "50 GB"}, {3000, +1, 5120, "5 GB"},        {3000, -1, 1024, "1 GB"},
      {100, +1, 500, "500 MB"},    {1'048'576, -1, 20480, "20 GB"}, {10240, +1, 20480, "20 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step_data_budget(c.from, c.step), c.to) << c.from << " stepped " << c.step;
    EXPECT_EQ(data_budget_text(c.to), c.said);
  }
  // 1536 is no stop, but a settings value can be one: 1536 / 1024 gives the fraction, while whole
  // gigabytes are written without a decimal.
  EXPECT_EQ(data_budget_text(1536), "1.5 GB");
}

// One Settings object takes all the steps in turn, so each expectation depends on the steps before
// it. The route shows this: one step back gives AvoidMotorways, and of the two steps forward the
// first only undoes that.
TEST(OptionSteps, EveryRowButTheMapSourceChangesItsOwnField) {
  Settings s;
  step_option_row(s, row_labelled("Route"), -1);
  EXPECT_EQ(s.route_preference, RoutePreference::AvoidMotorways);
  step_option_row(s, row_labelled("Route"), +1);
  step_option_row(s, row_labelled("Route"), +1);
  EXPECT_EQ(s.route_preference, RoutePreference::PreferLocal);
  step_option_row(s, row_labelled("Live traffic"), -1);
  EXPECT_FALSE(s.live_traffic);
  step_option_row(s, row_labelled("Suburban fallback"), +1);
  step_option_row(s, row_labelled("Rural fallback"), -1);
  step_option_row(s, row_labelled("Open-road fallback"), +1);
  step_option_row(s, row_labelled("Built-up fallback"), -1);
  // The four speeds are stepped alternately up and down, so two rows that moved in opposite
  // directions could not have their fields swapped without changing this result.
  EXPECT_EQ(s.fallback, (FallbackSpeeds{30.0, 55.0, 65.0, 100.0}));
  step_option_row(s, row_labelled("EV cabin sound"), +1);
  EXPECT_FALSE(s.ev_audio);
  step_option_row(s, row_labelled("EV cabin volume"), +1);
  step_option_row(s, row_labelled("EV cabin volume"), +1);
  step_option_row(s, row_labelled("EV cabin volume"), +1);
  step_option_row(s, row_labelled("EV cabin volume"), +1);
  EXPECT_EQ(s.ev_volume, 100);
  step_option_row(s, option_row_with(OptionEffect::on_leaving), -1);
  EXPECT_EQ(s.data_budget_mb, 500u);
  // step_option_row leaves the map source alone, although the row's own step function, called
  // directly in the next test, does change its field. The switch needs the checks and the map
  // replacement that change_option makes.
  step_option_row(s, kMapSourceRow, +1);
  EXPECT_FALSE(s.google_mode);
  EXPECT_TRUE(is_valid(s));
}

// The table's key is what saving writes: a step of a row, either way,
// changes that field of the settings alone, stays in range and shows in
// that row alone.
TEST(OptionRows, EachRowStepsOnlyTheSettingItNamesAndShowsTheChange) {
  const Settings defaults;
  const std::span<const OptionRow> rows = option_row_table();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Both directions start from the defaults and both must change the value. A default at the end
    // of a row that does not wrap would therefore fail here.
    for (const int step : {+1, -1}) {
      Settings s = defaults;
      rows[i].step(s, step);
      // Catches a key that matches no setting; the comparisons below would only report that
      // nothing of its own changed if the step did touch some field.
      bool named = false;
      for (const SettingField& f : settings_fields()) {
        const bool mine = f.field.key == rows[i].key;
        named = named || mine;
        // One comparison covers both halves of the rule: the row's own field must differ from the
        // default and each other field must still equal it.
        EXPECT_EQ(f.field.same(s, defaults), !mine)
            << rows[i].label << " stepped " << step << ": " << f.field.key;
      }
      EXPECT_TRUE(named) << rows[i].label << " names no setting: " << rows[i].key;
      EXPECT_TRUE(is_valid(s)) << rows[i].label << " stepped " << step;
      const std::vector<std::string> before = option_rows(defaults);
      const std::vector<std::string> after = option_rows(s);
      // Fatal, because the loop below indexes the rendered rows by the table's positions.
      ASSERT_EQ(after.size(), rows.size());
      for (std::size_t j = 0; j < rows.size(); ++j)
        EXPECT_EQ(after[j] == before[j], j != i) << rows[i].label << " stepped " << step << ": " << after[j];
    }
  }
}

// Puts the options list on the window as if the user had opened it, with the focus in the list.
// The data folder is a member, so it exists before the body runs and the settings file is looked
// for there.
struct OptionsFixture : explore::testing::Fixture {
  OptionsFixture() : data("options_test") {
    state.lists.kind = ListKind::Options;
    // The kind is set first, since it decides which rows the list is filled with.
    fill_list(state);
    window.set_focus(Control::PlacesList);
  }
  void select(int row) { window.at(Control::PlacesList).list_selection = row; }
  testing::DataFolder data;
};

TEST(ChangeOption, WithoutASelectedRowNothingChangesOrIsSaved) {
  OptionsFixture f;
  // A selection of -1 stands for no row. It has to be caught before it is used as an index, where
  // it would turn into a huge unsigned number.
  f.select(-1);
  change_option(f.state, +1);
  EXPECT_TRUE(f.said().empty());
  EXPECT_FALSE(f.data.exists(kSettingsFile));
  EXPECT_EQ(f.state.settings, Settings{});
}

TEST(ChangeOption, TheMapSourceWaitsForARunningRequestAndSavesNothing) {
  OptionsFixture f;
  // The refusal comes before anything is changed: the setting keeps its value and no file is
  // written, so nothing has to be undone later.
  f.state.requests.in_flight = true;
  f.select(static_cast<int>(kMapSourceRow));
  change_option(f.state, +1);
  EXPECT_EQ(f.said(), Lines{std::string(kWaitBeforeMapSource)});
  EXPECT_FALSE(f.data.exists(kSettingsFile));
  EXPECT_FALSE(f.state.settings.google_mode);
}

TEST(ChangeOption, AChangeIsSavedShownSelectedAndSaid) {
  OptionsFixture f;
  const int volume = static_cast<int>(row_labelled("EV cabin volume"));
  // The list shows one page, and the assertions below use the table's index as the index on that
  // page. The two agree only on the first page.
  ASSERT_LT(volume, static_cast<int>(kRowsPerPage)) << "on the first page";
  f.select(volume);
  // The focus starts on the button so that the check further down proves that change_option moves
  // it back to the list.
  f.window.set_focus(Control::IncreaseButton);
  change_option(f.state, -1);
  EXPECT_EQ(f.said(), Lines{"EV cabin volume: 60 percent"});
  EXPECT_EQ(f.window.at(Control::PlacesList).rows[static_cast<std::size_t>(volume)],
            "EV cabin volume: 60 percent");
  EXPECT_EQ(f.window.at(Control::PlacesList).list_selection, volume);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  // Reads the file back through the parser, so the whole of the settings must survive saving and
  // not just the volume.
  EXPECT_EQ(settings_from_text(f.data.read(kSettingsFile)), f.state.settings);
  EXPECT_EQ(f.state.settings.ev_volume, 60);
}

// Sets up everything that a change of source has to clear: a previous area, an undo step, a drive
// and a route. Each starts out present, so that finding it gone afterwards means something.
struct MapSourceFixture : OptionsFixture {
  MapSourceFixture() {
    place(explore::testing::test_area(), kHere);
    state.previous_areas.push_back(demo_area());
    state.walk.undo_history.push_back({47.0, -122.0, 90.0});
    state.drive.car.emplace();
    state.routes.active.emplace();
    select(static_cast<int>(kMapSourceRow));
  }
  // The variable would otherwise outlive the test and give later tests in the same process a key.
  ~MapSourceFixture() { vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", nullptr); }
  static constexpr Point kHere{47.6, -122.33};
};

std::string credits(const native::MemoryWindow& window) {
  return window.at(Control::MapCreditsLabel).text + " | " + window.at(Control::ServiceCreditsLabel).text;
}

TEST(ChangeOption, GoogleMapsNeedsAKeyAndOtherwiseNothingChanges) {
  MapSourceFixture f;
  // A key of blanks counts as no key, so a variable that is set but empty in effect does not
  // switch the source.
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "   ");
  change_option(f.state, +1);
  EXPECT_EQ(f.said(), Lines{kGoogleKeyMissingText});
  EXPECT_FALSE(f.state.settings.google_mode);
  EXPECT_FALSE(f.data.exists(kSettingsFile));
  // The worker must not hear of the new mode either, or it would work in a mode that the settings
  // do not show.
  EXPECT_TRUE(f.sent().empty());
  EXPECT_EQ(f.state.area.name, "Test town");
  EXPECT_TRUE(f.state.drive.car.has_value());
  EXPECT_TRUE(f.state.routes.active.has_value());
}

TEST(ChangeOption, SwitchingTheSourceReplacesTheMapAndAsksForTheOneHere) {
  MapSourceFixture f;
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "my-key");
  // The source has two values, so a step down switches it just as a step up does.
  change_option(f.state, -1);
  // The fixture has both a drive and a route, yet only the end of the drive is spoken; both are
  // gone in the checks below.
  EXPECT_EQ(f.said(), (Lines{"Map and route source: Google Maps",
                             "Virtual drive ended for the new map source.", std::string(kRequestSent)}));
  EXPECT_TRUE(settings_from_text(f.data.read(kSettingsFile)).google_mode);
  EXPECT_EQ(f.state.area.name, kGooglePlaceholderName);
  EXPECT_EQ(f.state.area.version, 10);
  EXPECT_EQ(f.state.area.radius, kGooglePlaceholderRadiusM);
  EXPECT_EQ(f.state.area.center, MapSourceFixture::kHere);
  EXPECT_EQ(f.state.walk.lat, MapSourceFixture::kHere.lat);
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_FALSE(f.state.routes.active);
  EXPECT_TRUE(f.state.previous_areas.empty());
  EXPECT_TRUE(f.state.walk.undo_history.empty());
  EXPECT_EQ(credits(f.window), std::string(kGoogleMapCredits) + " | " + std::string(kGoogleServiceCredits));
  std::vector<WorkerRequest> sent = f.sent();
  // The order matters: the worker has to learn the new mode before it takes the request for the
  // map, or it would load from the old source.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(std::get<request::SetGoogleMode>(sent[0]).google_mode);
  const auto& load = std::get<request::LoadNeighborhood>(sent[1]);
  EXPECT_EQ(load.target.name, "Current position");
  EXPECT_EQ(load.target.point, MapSourceFixture::kHere);
  EXPECT_TRUE(f.state.requests.in_flight);

  // Back to OpenStreetMap needs no key: an empty OpenStreetMap map here
  // stands in meanwhile, never the demo.
  f.state.requests.in_flight = false;
  // Removes the key to show that only the way to Google Maps asks for it.
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", nullptr);
  change_option(f.state, +1);
  // said() gives only the lines since its last call, and sent() works alike. No ended drive is
  // spoken this time, since the first switch already removed it.
  EXPECT_EQ(f.said(), (Lines{"Map and route source: OpenStreetMap", std::string(kRequestSent)}));
  EXPECT_EQ(f.state.area, osm_placeholder_area(MapSourceFixture::kHere));
  EXPECT_EQ(credits(f.window), std::string(kOsmMapCredits) + " | " + std::string(kOsmServiceCredits));
  sent = f.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(std::get<request::SetGoogleMode>(sent[0]).google_mode);
  EXPECT_FALSE(settings_from_text(f.data.read(kSettingsFile)).google_mode);
}

TEST(ChangeOption, WithTheWorkerGoneTheSwitchStillHappensAndSaysSo) {
  MapSourceFixture f;
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "my-key");
  // Drops the receiving end, so sending fails. The new source stays in force, and only the last
  // sentence differs from the normal switch.
  f.requests.reset();
  change_option(f.state, +1);
  EXPECT_EQ(f.said(), (Lines{"Map and route source: Google Maps",
                             "Virtual drive ended for the new map source.", std::string(kWorkerStopped)}));
  EXPECT_TRUE(f.state.settings.google_mode);
  EXPECT_EQ(f.state.area.name, kGooglePlaceholderName);
}

}  // namespace
// A beacon is stopped only if it stands on the destination of the drive or route being ended; one
// set elsewhere belongs to the user and goes on. With nothing to end, the beacon stays even at
// that same point.
TEST(ChangeOption, ASourceChangeSaysWhatItEndsAndStopsOnlyTheBeaconOnThatDestination) {
  constexpr Point kDestination{47.601, -122.33};
  // Lies as far south of the start as the destination lies north of it, about 111 metres, so the
  // two points cannot be taken for one.
  constexpr Point kElsewhere{47.599, -122.33};
  struct Case {
    const char* what;
    bool drive;
    bool route;
    std::optional<Point> beacon;
    const char* ended;  // the sentence between the option's text and the request's
    std::optional<Point> beacon_after;
  };
  const Case cases[] = {
      {"a route, the beacon on its destination", false, true, kDestination,
       "Route ended for the new map source.", std::nullopt},
      {"a route, the beacon elsewhere", false, true, kElsewhere, "Route ended for the new map source.",
       kElsewhere},
      {"a drive, the beacon on its destination", true, false, kDestination,
       "Virtual drive ended for the new map source.", std::nullopt},
      {"nothing to end", false, false, kDestination, nullptr, kDestination},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, and the plain one: MapSourceFixture would bring a drive and a
    // route into cases that must lack them.
    OptionsFixture f;
    f.place(explore::testing::test_area(), MapSourceFixture::kHere);
    f.select(static_cast<int>(kMapSourceRow));
    vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", "my-key");
    if (c.drive) {
      f.state.drive.car.emplace();
      f.state.drive.car->route.destination = kDestination;
    }
    if (c.route) {
      f.state.routes.active.emplace();
      f.state.routes.active->route.destination = kDestination;
    }
    f.audio->beacon = c.beacon;
    change_option(f.state, -1);
    Lines expected{"Map and route source: Google Maps"};
    // A null sentence means that nothing was ended, and then the option's text is followed
    // directly by the request's.
    if (c.ended) expected.emplace_back(c.ended);
    expected.emplace_back(kRequestSent);
    EXPECT_EQ(f.said(), expected) << c.what;
    EXPECT_EQ(f.audio->beacon, c.beacon_after) << c.what;
    // OptionsFixture does not clear the key, so the loop does it.
    vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", nullptr);
  }
}

}  // namespace vl::ui
