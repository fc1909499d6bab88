/*
 * Checks what a timer tick does with the replies that workers have sent. A test sets up position,
 * settings and request flags, sends replies through f.replies, runs on_timer_tick and looks at the
 * state and at what was said. A reply counts only if it still fits: its position must be near the
 * reader, its generation current, and the mode or drive it belongs to active. Ticks also request
 * maps by themselves and drive the cabin sound. f.said() and f.sent() hand out only what is new
 * since they were last called, so repeated checks do not overlap.
 */
#include <gtest/gtest.h>

#include "app/requests.hpp"
#include "explore/explore_fixture.hpp"
#include "explore/moving.hpp"
#include "explore/weather_requests.hpp"
#include "map/geodesy.hpp"
#include "shell/tick.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

using testing::Fixture;
using testing::offset;
using testing::place_at;
using testing::test_area;
using Strings = std::vector<std::string>;

const Point kCentre{47.6, -122.33};

// Sends one reply and runs one tick at the fixture's current time. A failed ASSERT_FALSE leaves
// only this helper, so the calling test runs on to its own checks.
void tick_with(Fixture& f, WorkerReply reply) {
  ASSERT_FALSE(f.replies->send(std::move(reply)));
  ui::on_timer_tick(f.state, f.now());
}

// Primes the announcer with the position as well, so that what a test hears comes from the reply
// and not from arriving on Long Road.
Fixture& at_centre(Fixture& f) {
  f.place(test_area(), kCentre);
  reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
  return f;
}

TEST(TimerTick, DropsRepliesFromBeyondTheirDistanceLimitAndKeepsThoseJustWithin) {
  const std::string address_text = "On Long Road, heading North.";
  struct Case {
    const char* what;
    double limit_m;
    // A function of the position, since each case is run once just inside its limit and once just
    // outside.
    std::function<WorkerReply(Point)> reply;
    std::function<void(Fixture&)> setup;
    Strings said_when_kept;
  } cases[] = {
      {"address",
       5.0,
       [](Point p) {
         // The address is empty, so the street in the expected sentence comes from the test map.
         return reply::Address{p, 0.0, AddressContext{}};
       },
       [](Fixture&) {},
       {address_text}},
      {"weather",
       5000.0,
       [](Point p) {
         // True marks weather the user asked for. In PlaceDescription the first field works the
         // other way round: there true means automatic.
         return reply::Weather{true, p, WeatherReport{}};
       },
       [](Fixture&) {},
       {"Current modeled weather: " + describe_weather(WeatherReport{}) + ".",
        std::string(ui::kWeatherSourceLine)}},
      {"street",
       200.0,
       [](Point p) {
         AddressContext a;
         a.street = "Main Street";
         // The 0 is the generation, which matches that of a fresh fixture. Only the distance can
         // then cause a drop.
         return reply::Street{p, 0, a};
       },
       [](Fixture& f) { f.state.settings.google_mode = true; },
       {"On Main Street."}},
      {"walking route",
       25.0,
       [](Point p) {
         // An error is enough to tell the outcomes apart: a kept reply speaks it, a dropped one
         // gives the notice about moving.
         return reply::WalkingRoute{p, 0, Error{"No route found."}};
       },
       [](Fixture&) {},
       {"No route found."}},
      {"driving route",
       25.0,
       [](Point p) {
         return reply::DrivingRoute{p, 0, Error{"No drive route found."}};
       },
       [](Fixture&) {},
       {"No drive route found."}},
      {"PC location",
       2.0,
       [](Point p) {
         // The first point is where the reader was when asking and is held against the limit; the
         // second is the location found.
         return reply::PcLocation{p, Point{48.0, 11.0}};
       },
       [](Fixture& f) { f.state.start_at_pc_location = true; },
       {"PC location found. Loading its neighborhood.", std::string(ui::kRequestSent)}},
  };
  for (const Case& c : cases) {
    // Two centimetres to either side of the limit, for the address 4.98 m and 5.02 m. The limit
    // itself is not tried.
    for (double d : {c.limit_m - 0.02, c.limit_m + 0.02}) {
      Fixture f;
      at_centre(f);
      c.setup(f);
      tick_with(f, c.reply(offset(kCentre, d, 0)));
      const bool kept = d < c.limit_m;
      Strings said = f.said();
      // Dropped routes and PC locations still get a sentence that tells the user to ask again,
      // while address, weather and street replies vanish silently. The names are compared as
      // string_view because == on two char pointers would compare addresses.
      if (kept) {
        EXPECT_EQ(said, c.said_when_kept) << c.what << " at " << d;
      } else if (std::string_view(c.what) == "walking route") {
        EXPECT_EQ(said,
                  Strings{"You moved while the route was calculated. Request the route again from your new "
                          "position."});
      } else if (std::string_view(c.what) == "driving route") {
        EXPECT_EQ(said,
                  Strings{"Your position changed while the drive route was calculated. Request it again."});
      } else if (std::string_view(c.what) == "PC location") {
        EXPECT_EQ(said,
                  Strings{"PC location is ready, but you moved in the virtual map. Press Ctrl+L to request "
                          "it again."});
      } else {
        EXPECT_TRUE(said.empty()) << c.what << " at " << d;
      }
    }
  }
}

TEST(TimerTick, DropsRepliesWhoseGenerationIsNoLongerCurrent) {
  struct Case {
    const char* what;
    WorkerReply reply;
    std::function<void(ui::AppState&)> setup;
  } cases[] = {
      {"coverage", reply::CoverageLoaded{1, Error{"down"}},
       [](ui::AppState& s) { s.requests.map_request_pending = true; }},
      {"walking route", reply::WalkingRoute{kCentre, 1, Error{"No route found."}}, [](ui::AppState&) {}},
      {"driving route", reply::DrivingRoute{kCentre, 1, Error{"No route found."}}, [](ui::AppState&) {}},
      {"street", reply::Street{kCentre, 1, AddressContext{}},
       [](ui::AppState& s) { s.settings.google_mode = true; }},
  };
  // Not const, because the reply is moved out of the case.
  for (Case& c : cases) {
    Fixture f;
    at_centre(f);
    // The replies carry generation 1, so raising all three counters to 2 makes each of them
    // outdated, whichever counter it is checked against.
    f.state.requests.area_generation = f.state.requests.route_generation = f.state.requests.drive_generation =
        2;
    c.setup(f.state);
    tick_with(f, std::move(c.reply));
    EXPECT_TRUE(f.said().empty()) << c.what;
    // Even a dropped reply ends the pending map request.
    EXPECT_FALSE(f.state.requests.map_request_pending) << c.what;
    // The outdated failure must not count as a failed download of the current area.
    EXPECT_FALSE(f.state.requests.map_download_failed) << c.what;
  }
}

// A drive that runs on after a new drive tour failed to start still gets
// replies of the old generation: they end its requests in flight, so it
// keeps asking, and are otherwise dropped without a word, as are the
// replies that arrive after the drive ended.
TEST(TimerTick, EveryDriveReplyEndsItsRequestButOnlyTheRunningDrivesIsUsed) {
  // Each case fails one condition only: the first has a car but an old generation, the second the
  // current generation but no car.
  struct Case {
    const char* what;
    std::uint64_t generation;
    bool drive;
  } cases[] = {{"an older generation", 1, true}, {"no drive", 2, false}};
  const TrafficIncident jam{std::nullopt, "a", "Jam", {kCentre}};
  for (const Case& c : cases) {
    Fixture f;
    at_centre(f);
    f.state.requests.drive_generation = 2;
    if (c.drive) {
      f.state.drive.car.emplace();
      // Paused, so that driving on does not add speech or requests of its own to the result.
      f.state.drive.car->paused = true;
    }
    f.state.drive.flow_pending = f.state.drive.incidents_pending = f.state.drive.address_pending = true;
    // Four replies wait for a single tick. Incidents come once as a failure and once with a jam,
    // so neither the error nor the list may get through.
    ASSERT_FALSE(f.replies->send(reply::TrafficFlow{kCentre, 0.0, c.generation, Error{"x"}}));
    ASSERT_FALSE(f.replies->send(reply::TrafficIncidents{c.generation, Error{"x"}}));
    ASSERT_FALSE(f.replies->send(reply::TrafficIncidents{c.generation, std::vector<TrafficIncident>{jam}}));
    ASSERT_FALSE(f.replies->send(reply::DriveAddress{kCentre, c.generation, AddressContext{}}));
    ui::on_timer_tick(f.state, f.now());
    EXPECT_FALSE(f.state.drive.flow_pending) << c.what;
    EXPECT_FALSE(f.state.drive.incidents_pending) << c.what;
    EXPECT_FALSE(f.state.drive.address_pending) << c.what;
    EXPECT_TRUE(f.said().empty()) << c.what;
    EXPECT_TRUE(f.state.drive.traffic_incidents.empty()) << c.what;
    EXPECT_FALSE(f.state.drive.pending_speech) << c.what;
    // These flags record that a failure has been said. A dropped reply must leave them unset, or
    // they would claim something the user never heard.
    EXPECT_FALSE(f.state.drive.flow_failure_announced) << c.what;
    EXPECT_FALSE(f.state.drive.incidents_failure_announced) << c.what;
  }
}

TEST(TimerTick, ReplyToAUserRequestEndsTheRequestInFlight) {
  struct Case {
    // Search results and a requested description end the request in flight. An automatic
    // description, marked by true, and an address reply leave it running.
    WorkerReply reply;
    bool clears;
  } cases[] = {
      {reply::SearchResults{Error{"No places found."}}, true},
      {reply::PlaceDescription{false, Error{"No description."}, "Cafe"}, true},
      {reply::PlaceDescription{true, Error{"No description."}, "Cafe"}, false},
      {reply::Address{kCentre, 0.0, Error{"x"}}, false},
  };
  for (Case& c : cases) {
    Fixture f;
    at_centre(f);
    f.state.requests.in_flight = true;
    tick_with(f, std::move(c.reply));
    EXPECT_EQ(f.state.requests.in_flight, !c.clears);
  }
}

// A service can put anything into its failure (a server's message of 10,000
// characters here): what is said and written stays within 300 characters.
TEST(TimerTick, FailuresFromOutsideAreSpokenAndWrittenWithinThreeHundredCharacters) {
  // Far beyond the bound even without the text around it, so both failures have to be cut.
  const std::string message(10'000, 'm');
  const std::string route_failure = "Walking route failed: " + message + ". Any previous route is unchanged.";
  const std::string weather_failure = "Weather unavailable: " + message;
  // The three bytes at the end encode a single UTF-8 character. The result is 299 + 1 = 300
  // characters, though 302 bytes; substr can cut by bytes because the text before is plain ASCII.
  const std::string bounded_route = route_failure.substr(0, 299) + "\xE2\x80\xA6";
  const std::string bounded_weather = weather_failure.substr(0, 299) + "\xE2\x80\xA6";
  struct Case {
    const char* what;
    WorkerReply reply;
    std::string said;
  } cases[] = {
      {"walking route", reply::WalkingRoute{kCentre, 0, Error{route_failure}}, bounded_route},
      {"driving route", reply::DrivingRoute{kCentre, 0, Error{route_failure}}, bounded_route},
      {"weather", reply::Weather{true, kCentre, Error{weather_failure}}, bounded_weather},
      {"search", reply::SearchResults{Error{weather_failure}}, bounded_weather},
      {"neighbourhood", reply::NeighborhoodLoaded{Error{weather_failure}, std::nullopt}, bounded_weather},
      {"description", reply::PlaceDescription{false, Error{weather_failure}, "Cafe"}, bounded_weather},
  };
  for (Case& c : cases) {
    Fixture f;
    at_centre(f);
    tick_with(f, std::move(c.reply));
    EXPECT_EQ(f.said(), Strings{c.said}) << c.what;
    // The spoken text is cut as well, not just the transcript.
    EXPECT_EQ(f.speech.spoken, Strings{c.said}) << c.what;
  }
}

TEST(TimerTick, PcLocationIsIgnoredWhileStartingThereIsOffAndWaitsForARunningRequest) {
  Fixture f;
  at_centre(f);
  // With the setting off, even the failure is dropped without a word.
  tick_with(f, reply::PcLocation{kCentre, Error{"Location access is off."}});
  EXPECT_TRUE(f.said().empty());
  f.state.start_at_pc_location = true;
  // A location found while another request runs is only reported, with the key to press later; the
  // jump does not happen.
  f.state.requests.in_flight = true;
  tick_with(f, reply::PcLocation{kCentre, Point{48.0, 11.0}});
  EXPECT_EQ(f.said(),
            Strings{"PC location is ready. Finish the current download, then press Ctrl+L to jump there."});
  // The request is still running, but a failure has nothing to wait for and is said at once.
  tick_with(f, reply::PcLocation{kCentre, Error{"Location access is off."}});
  EXPECT_EQ(f.said(), Strings{"Location access is off."});
}

TEST(TimerTick, CoverageFailureSpeaksOnceAndDelaysTheNextRequestFromTheFailure) {
  Fixture f;
  // At 400 m from the centre the tick asks for a map by itself, without any user request.
  f.place(test_area(), offset(kCentre, 400, 0));
  ui::on_timer_tick(f.state, f.now());
  ASSERT_EQ(f.sent().size(), 1u);
  f.clock.advance(30s);
  tick_with(f, reply::CoverageLoaded{0, Error{"Overpass is down."}});
  EXPECT_EQ(
      f.said(),
      Strings{"Map download unavailable. Cached maps and route following still work; automatic retry in a "
              "minute."});
  EXPECT_TRUE(f.state.requests.map_download_failed);
  // The time of the request is moved to that of the failure, 30 s later. The next attempt is thus
  // due 60 s after the failure, or 90 s after the first request: nothing is sent at 59 s, one
  // request at 60 s.
  EXPECT_EQ(f.state.requests.last_map_request, f.now());
  f.clock.advance(59s);
  ui::on_timer_tick(f.state, f.now());
  EXPECT_TRUE(f.sent().empty());
  f.clock.advance(1s);
  ui::on_timer_tick(f.state, f.now());
  ASSERT_EQ(f.sent().size(), 1u);
  tick_with(f, reply::CoverageLoaded{0, Error{"Overpass is down."}});
  // A second failure in a row stays silent, since the first has already announced the automatic
  // retries.
  EXPECT_TRUE(f.said().empty());
}

TEST(TimerTick, AnAutomaticMapThatCannotBeKeptIsUsedAndThatIsSaidOnce) {
  const Point here = offset(kCentre, 300, 0);
  Fixture f;
  // The reader stands at the very edge of a map with a radius of 300 m, which no longer counts as
  // covered, so the download takes over.
  f.place(test_area(kCentre, 300), here);
  const std::string not_kept = "The map is not kept for offline use: the disk is full.";
  tick_with(f, reply::CoverageLoaded{0, test_area(here, 800, "Downloaded"), not_kept});
  EXPECT_EQ(f.state.area.name, "Downloaded");
  // The notice comes before the street, which is named because the announcer was not primed here.
  EXPECT_EQ(f.said(), (Strings{not_kept, "On Long Road"}));
  tick_with(f, reply::CoverageLoaded{0, test_area(here, 900, "Next"), not_kept});
  const Strings later = f.said();
  // Only the notice is counted, as the second map may lead to other speech.
  EXPECT_EQ(std::count(later.begin(), later.end(), not_kept), 0);
}

TEST(TimerTick, ADownloadedMapBecomesCurrentOnlyWhenItSuitsThePositionBetter) {
  // The reader is 300 m north of the current centre. New centres at 200, 700 and 1200 m are
  // therefore 100, 400 and 900 m away, the last beyond the 800 m radius of the download. An equal
  // distance keeps the current map, and a newer version wins only if it covers the position.
  const Point here = offset(kCentre, 300, 0);
  struct Case {
    const char* what;
    Point new_centre;
    std::uint8_t new_version;
    bool current_covers;
    bool becomes_current;
    bool driving = false;
  } cases[] = {
      {"nearer centre", offset(kCentre, 200, 0), 9, true, true},
      {"equally near", kCentre, 9, true, false},
      {"farther but newer version", offset(kCentre, 700, 0), 10, true, true},
      {"farther", offset(kCentre, 700, 0), 9, true, false},
      {"current no longer covers", offset(kCentre, 700, 0), 9, false, true},
      {"not covering the position", offset(kCentre, 1200, 0), 10, true, false},
      {"nearer centre while driving", offset(kCentre, 200, 0), 9, true, true, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    // A radius of 800 m covers the reader at 300 m, one of 300 m does not.
    f.place(test_area(kCentre, c.current_covers ? 800 : 300), here);
    reset_walk_announcer(f.state.walk.announcer, f.state.area, f.state.walk.lat, f.state.walk.lon, f.now());
    if (c.driving) f.state.drive.car.emplace();
    Area downloaded = test_area(c.new_centre, 800, "Downloaded");
    downloaded.version = c.new_version;
    // The kiosk lies 10 m straight ahead of a reader facing North, hence 12 o'clock.
    downloaded.places = {place_at("Shed", "yes", offset(here, 0, 200)),
                         place_at("Kiosk", "kiosk", offset(here, 10, 0))};
    tick_with(f, reply::CoverageLoaded{0, downloaded});
    EXPECT_EQ(f.state.area.name == "Downloaded", c.becomes_current) << c.what;
    // The new map's kiosk is said when that map becomes current, but not
    // while a drive runs.
    EXPECT_EQ(f.said(), c.becomes_current && !c.driving ? Strings{"Kiosk, 12 o'clock"} : Strings{}) << c.what;
    // Whichever map is not current is kept here, so a download that loses is not thrown away.
    ASSERT_EQ(f.state.previous_areas.size(), 1u) << c.what;
    // Picks out the downloaded map wherever it ended up; its first place is the shed.
    const Area& other = c.becomes_current ? f.state.area : f.state.previous_areas[0];
    // Only a map made current has its places normalised.
    EXPECT_EQ(other.places[0].kind == "yes", !c.becomes_current) << c.what;
  }
}

TEST(TimerTick, ALoadedNeighbourhoodStartsAfreshAtTheRequestedPoint) {
  Fixture f;
  at_centre(f);
  // From here on every part of the state gets a leftover of the old place, so that a reset left
  // out shows up below.
  f.state.walk.heading = 90.0;
  f.window.set_text(ui::Control::HeadingEdit, "90");
  f.state.walk.undo_history.push_back({1, 2, 3});
  f.state.previous_areas.push_back(test_area());
  f.state.drive.car.emplace();
  f.state.requests.map_download_failed = true;
  f.state.requests.last_map_request = f.now();
  f.state.weather.report = WeatherReport{};
  f.state.weather.last_check = {kCentre.lat, kCentre.lon, f.now()};
  f.state.requests.in_flight = true;
  f.state.lists.screen = ui::Screen::Search;
  f.window.set_focus(ui::Control::PlacesList);
  const Point target{51.5, -0.12};
  // The map's centre is 50 m off the target, which shows that the reader is put at the requested
  // point and not at the centre.
  tick_with(f, reply::NeighborhoodLoaded{test_area(offset(target, 50, 0), 800, "London"), target});
  EXPECT_EQ(f.state.area.name, "London");
  EXPECT_EQ(f.state.walk.lat, target.lat);
  EXPECT_EQ(f.state.walk.heading, 0.0);
  // The Heading edit follows, or Face would turn back to the old heading.
  EXPECT_EQ(f.window.text(ui::Control::HeadingEdit), "0");
  // Undo steps and earlier maps belong to the old place and would lead back to it.
  EXPECT_TRUE(f.state.walk.undo_history.empty());
  EXPECT_TRUE(f.state.previous_areas.empty());
  EXPECT_FALSE(f.state.drive.car);
  EXPECT_FALSE(f.state.requests.map_download_failed);
  EXPECT_FALSE(f.state.weather.report);
  // The next weather request asks the service, not the old report.
  EXPECT_FALSE(f.state.weather.last_check.at);
  EXPECT_FALSE(f.state.requests.in_flight);
  EXPECT_EQ(f.state.lists.screen, ui::Screen::Explore);
  EXPECT_EQ(f.window.focus().control, ui::Control::WalkButton);
  EXPECT_EQ(f.audio->stops, 1);
  // The announcer already knows the street of the new map, so a later tick does not treat it as
  // newly reached.
  EXPECT_EQ(f.state.walk.announcer.announced_street_key, "street:Long Road");
  // The map check is not held back by the old request time.
  EXPECT_FALSE(f.state.requests.last_map_request);

  // A failed load leaves the current map as it was.
  tick_with(f, reply::NeighborhoodLoaded{Error{"Nothing mapped there."}, std::nullopt});
  EXPECT_EQ(f.said().back(), "Nothing mapped there.");
  EXPECT_EQ(f.state.area.name, "London");
}

// A requested description starts with the place's name. An automatic one leaves it out and is
// given only during a drive; otherwise it is dropped. The Wikipedia source line adds the licence,
// the Wikidata one does not.
TEST(TimerTick, DescriptionsAreSpokenWithTheirSourceLineShownOnly) {
  struct Case {
    bool automatic;
    bool driving;
    std::string source;
    Strings transcript;
  } cases[] = {
      {false,
       false,
       "https://en.wikipedia.org/wiki/Cafe",
       {"Cafe: A cafe.", "Source: https://en.wikipedia.org/wiki/Cafe. Wikipedia text, CC BY-SA 4.0."}},
      {false,
       false,
       "https://www.wikidata.org/wiki/Q1",
       {"Cafe: A cafe.", "Source: https://www.wikidata.org/wiki/Q1"}},
      {false, false, "", {"Cafe: A cafe."}},
      {true, true, "", {"A cafe."}},
      {true, false, "https://en.wikipedia.org/wiki/Cafe", {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    at_centre(f);
    if (c.driving) f.state.drive.car.emplace();
    tick_with(f, reply::PlaceDescription{c.automatic, DescriptionText{"A cafe.", c.source}, "Cafe"});
    EXPECT_EQ(f.said(), c.transcript);
    // One spoken string even where the transcript has two entries: the source line is only shown.
    EXPECT_EQ(f.speech.spoken.size(), c.transcript.empty() ? 0u : 1u);
  }
}

TEST(TimerTick, AutomaticWeatherSpeaksOnlyDuringADriveWhenItChangedEnough) {
  // The rows are measured against 10 degrees and code 61. A rise of 3.9 with code 81 stays in the
  // same group and is silent, while a rise of exactly 4.0 or a move to code 71 speaks.
  WeatherReport stored;
  stored.temperature_c = 10.0;
  stored.weather_code = 61;
  struct Case {
    double temperature_c;
    std::uint8_t code;
    bool driving;
    bool spoken;
  } cases[] = {
      {13.9, 81, true, false},
      {14.0, 61, true, true},
      {10.0, 71, true, true},
      {20.0, 0, false, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    at_centre(f);
    f.state.weather.report = stored;
    f.state.weather.pending = true;
    if (c.driving) f.state.drive.car.emplace();
    WeatherReport report = stored;
    report.temperature_c = c.temperature_c;
    report.weather_code = c.code;
    tick_with(f, reply::Weather{false, kCentre, report});
    const Strings said = f.said();
    // Two entries, the weather and its source line, or none.
    EXPECT_EQ(said.size(), c.spoken ? 2u : 0u) << c.temperature_c;
    if (c.spoken) {
      EXPECT_EQ(said[1], ui::kWeatherSourceLine);
    }
    // The report is stored even when nothing is said, so a later one is compared with the latest
    // values.
    EXPECT_EQ(f.state.weather.report, report);
    EXPECT_FALSE(f.state.weather.pending);
  }
}

TEST(TimerTick, AStreetReplyNamesANewStreetOnlyInGoogleModeWithoutADrive) {
  struct Case {
    const char* what;
    bool google_mode;
    bool driving;
    std::string street;
    Strings said;
  } cases[] = {
      {"new street", true, false, "Main Street", {"On Main Street."}},
      {"the street already named", true, false, "Long Road", {}},
      {"no street", true, false, "", {}},
      {"Google mode off", false, false, "Main Street", {}},
      {"during a drive", true, true, "Main Street", {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    at_centre(f);
    // The street last named. A reply with the same name, or with none, says nothing.
    f.state.area.google_street = "Long Road";
    f.state.settings.google_mode = c.google_mode;
    if (c.driving) f.state.drive.car.emplace();
    f.state.requests.google_refresh_pending = true;
    AddressContext address;
    address.street = c.street;
    tick_with(f, reply::Street{kCentre, 0, address});
    EXPECT_EQ(f.said(), c.said) << c.what;
    // The name changes only together with the announcement; an ignored reply must not replace it.
    EXPECT_EQ(f.state.area.google_street, c.said.empty() ? "Long Road" : c.street) << c.what;
    // The refresh ends in every case, also when its result goes unused.
    EXPECT_FALSE(f.state.requests.google_refresh_pending) << c.what;
  }
}

// The rows go up to the edges of the groups and limits. The first stays just below all three
// limits with 3.9 degrees, 14.9 km/h and 1.9 mm; later rows reach exactly 4, 15 and 2, which
// counts as a change. A fall counts like a rise: 6.1 is no change from 10, 6.0 is. Codes 67 and 80
// share a group, as do 77 and 85, and 4 and 100.
TEST(WeatherChanged, ByKindGroupOrByFourDegreesFifteenKilometresOrTwoMillimetres) {
  WeatherReport stored;
  stored.temperature_c = 10.0;
  stored.wind_speed_kmh = 10.0;
  stored.precipitation_mm = 1.0;
  struct Case {
    std::uint8_t stored_code;
    std::uint8_t code;
    double temperature_c;
    double wind_speed_kmh;
    double precipitation_mm;
    bool changed;
  } cases[] = {
      {0, 1, 13.9, 24.9, 2.9, false}, {1, 2, 10, 10, 1, true},    {2, 3, 10, 10, 1, true},
      {45, 48, 6.1, 10, 1, false},    {3, 45, 10, 10, 1, true},   {51, 57, 10, 10, 1, false},
      {57, 61, 10, 10, 1, true},      {67, 80, 10, 10, 1, false}, {82, 71, 10, 10, 1, true},
      {77, 85, 10, 10, 1, false},     {86, 95, 10, 10, 1, true},  {95, 99, 10, 10, 1, false},
      {99, 4, 10, 10, 1, true},       {4, 100, 10, 10, 1, false}, {0, 0, 6.0, 10, 1, true},
      {0, 0, 10, 25.0, 1, true},      {0, 0, 10, 10, 3.0, true},  {48, 4, 10, 10, 1, true},
  };
  for (const Case& c : cases) {
    stored.weather_code = c.stored_code;
    WeatherReport report;
    report.weather_code = c.code;
    report.temperature_c = c.temperature_c;
    report.wind_speed_kmh = c.wind_speed_kmh;
    report.precipitation_mm = c.precipitation_mm;
    EXPECT_EQ(weather_changed(stored, report), c.changed)
        << int(c.stored_code) << " to " << int(c.code) << " at " << c.temperature_c;
  }
  // With no earlier report, any report counts as changed.
  EXPECT_TRUE(weather_changed(std::nullopt, stored));
}

TEST(TimerTick, PausedDriveHoldsItsClockAndTheCabinStopsWithoutADrive) {
  Fixture f;
  at_centre(f);
  f.state.drive.car.emplace();
  f.state.drive.car->paused = true;
  f.state.drive.car->speed_kmh = 42.0;
  ui::on_timer_tick(f.state, f.now());
  // The clock follows the time while paused, so the length of the pause is not taken for driving
  // time afterwards.
  EXPECT_EQ(f.state.drive.car->tick_clock, f.now());
  ASSERT_EQ(f.audio->cabin.size(), 1u);
  EXPECT_EQ(f.audio->cabin[0].speed_kmh, 42.0f);
  // The cabin still gets the speed while paused, but as inaudible; it stays switched on.
  EXPECT_EQ(f.audio->cabin[0].audible, 0);
  EXPECT_TRUE(f.audio->cabin_on);
  f.state.settings.ev_audio = false;
  ui::on_timer_tick(f.state, f.now());
  // With the setting off, the tick sends no further cabin update, so the count stays at one.
  EXPECT_EQ(f.audio->cabin.size(), 1u);
  // Ending the drive is what must leave the cabin off, even with the setting already off.
  f.state.drive.car.reset();
  ui::on_timer_tick(f.state, f.now());
  EXPECT_FALSE(f.audio->cabin_on);
}

TEST(TimerTick, RepliesApplyInTheOrderSent) {
  Fixture f;
  at_centre(f);
  // Without this the PC location failure would be ignored and the order could not be seen.
  f.state.start_at_pc_location = true;
  ASSERT_FALSE(f.replies->send(reply::SearchResults{Error{"First."}}));
  ASSERT_FALSE(f.replies->send(reply::PcLocation{kCentre, Error{"Second."}}));
  ui::on_timer_tick(f.state, f.now());
  EXPECT_EQ(f.said(), (Strings{"First.", "Second."}));
}

}  // namespace
}  // namespace vl::explore
