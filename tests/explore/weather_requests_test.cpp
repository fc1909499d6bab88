/*
 * Checks when request_weather asks the worker for a report, when it repeats the stored one and
 * when it stays silent. Each test sets up the weather state, moves a test clock or the walker, and
 * then looks at the messages sent and the words spoken. The two flags passed to the call say
 * whether the user asked and whether a drive is under way. The outcome rests on state shared
 * between calls: whether a reply is pending, when and where the last check was made, and whether
 * the stored report answers that check.
 */
#include <gtest/gtest.h>

#include "explore/weather_requests.hpp"
#include "support/state_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using vl::ui::testing::StateFixture;
namespace request = vl::request;

// About 111.2 km per degree of latitude.
constexpr double kDegreesPerKm = 1.0 / 111.195;

// Spoken, 12.5 becomes 13 and 14.6 becomes 15, while 1.3 keeps its decimal. The 200.0 does not
// appear in the sentence.
const vl::WeatherReport kReport{12.5, 14.6, 200.0, 1.3, 61};
const std::string kRepeated =
    "Current modeled weather: 13 degrees Celsius, rain, precipitation 1.3 millimetres, wind 15 kilometres "
    "per "
    "hour.";

// Picks the weather messages out of everything sent. Taking them with f.sent() also empties the
// list, so a later call sees only what was sent since.
std::vector<request::FetchWeather> weather_requests(StateFixture& f) {
  std::vector<request::FetchWeather> out;
  for (auto& r : f.sent()) {
    if (auto* w = std::get_if<request::FetchWeather>(&r)) out.push_back(*w);
  }
  return out;
}

// A first request at the start position, already answered; a report stored
// without `answers_check` is that of an earlier check (the last one failed).
void answered_first_request(StateFixture& f, bool store_report, bool answers_check = true) {
  f.state.walk.lat = 48.1;
  f.state.walk.lon = 11.5;
  vl::ui::request_weather(f.state, true);
  // Throws away the first request and, on the next line, its announcement, so the tests see only
  // what their own call causes.
  f.sent();
  f.speech.spoken.clear();
  // Stands in for the reply. While pending stays set, a further request is turned away as already
  // on its way.
  f.state.weather.pending = false;
  if (store_report) f.state.weather.report = kReport;
  f.state.weather.answers_check = store_report && answers_check;
}

TEST(WeatherRequest, TheFirstRequestIsSentAndAnnounced) {
  StateFixture f;
  f.state.walk.lat = 48.1;
  f.state.walk.lon = 11.5;
  vl::ui::request_weather(f.state, true);
  auto sent = weather_requests(f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].point, (vl::Point{48.1, 11.5}));
  EXPECT_TRUE(sent[0].explicit_);
  EXPECT_TRUE(f.state.weather.pending);
  // The stamp is taken when asking, not when the reply arrives; later limits are measured from it.
  EXPECT_EQ(f.state.weather.last_check.at, f.clock.now());
  EXPECT_EQ(f.speech.spoken, std::vector<std::string>{std::string(vl::ui::kWeatherChecking)});
}

TEST(WeatherRequest, ASecondPressBeforeTheReplySendsNothing) {
  StateFixture f;
  vl::ui::request_weather(f.state, true);
  f.sent();
  // Time passing does not matter while the reply is pending.
  f.clock.advance(3s);
  vl::ui::request_weather(f.state, true);
  vl::ui::request_weather(f.state, true, true);
  // Three calls but only two "on its way" messages: the drive's own check, which nobody asked for,
  // is dropped in silence.
  vl::ui::request_weather(f.state, false, true);
  EXPECT_TRUE(weather_requests(f).empty());
  const std::string on_its_way(vl::ui::kWeatherOnItsWay);
  EXPECT_EQ(f.speech.spoken,
            (std::vector<std::string>{std::string(vl::ui::kWeatherChecking), on_its_way, on_its_way}));
}

TEST(WeatherRequest, AnExplicitRequestRepeatsAFreshReportWithinOneKilometreAndTwoMinutes) {
  struct Case {
    const char* name;
    std::chrono::seconds after;
    double moved_km;
    bool report_stored;
    bool repeated;
    // Has a default so that only the last case needs to give it.
    bool answers_check = true;
  };
  // A repeat needs every condition at once: 119 s is still fresh and 120 s no longer is, and the
  // remaining cases each break a single condition.
  const Case cases[] = {
      {"90 s and 500 m", 90s, 0.5, true, true},
      {"119 s and 989 m", 119s, 0.989, true, true},
      {"exactly 120 s", 120s, 0.0, true, false},
      {"130 s at the same place", 130s, 0.0, true, false},
      {"30 s but 1.2 km away", 30s, 1.2, true, false},
      {"recent, but no report stored", 30s, 0.0, false, false},
      {"recent, but the report is of an earlier check", 30s, 0.0, true, false, false},
  };
  for (const Case& c : cases) {
    StateFixture f;
    answered_first_request(f, c.report_stored, c.answers_check);
    f.clock.advance(c.after);
    // Moves north only, where a degree has the same length everywhere; a degree of longitude would
    // shrink with the latitude.
    f.state.walk.lat += c.moved_km * kDegreesPerKm;
    vl::ui::request_weather(f.state, true);
    const auto sent = weather_requests(f);
    if (c.repeated) {
      EXPECT_TRUE(sent.empty()) << c.name;
      EXPECT_FALSE(f.state.weather.pending) << c.name;
      EXPECT_EQ(f.speech.spoken, std::vector<std::string>{kRepeated})
          << c.name << ": the source line is not spoken";
      // The source line goes into the transcript without being spoken. The size is checked first
      // because back() on an empty list is undefined.
      ASSERT_GE(f.state.speech.transcript.entries().size(), 2u);
      EXPECT_EQ(f.state.speech.transcript.entries().back(), vl::ui::kWeatherSourceLine) << c.name;
    } else {
      EXPECT_EQ(sent.size(), 1u) << c.name;
      EXPECT_EQ(f.speech.spoken, std::vector<std::string>{std::string(vl::ui::kWeatherChecking)}) << c.name;
      EXPECT_EQ(f.state.weather.last_check.at, f.clock.now()) << c.name;
      // A new request moves the stamped place as well as the time, so the next distance is
      // measured from here.
      EXPECT_EQ(f.state.weather.last_check.lat, f.state.walk.lat) << c.name;
    }
  }
}

TEST(WeatherRequest, TheDrivesCheckWaitsForFiveKilometresOrTenMinutesSilently) {
  struct Case {
    const char* name;
    std::chrono::seconds after;
    double moved_km;
    bool sent;
  };
  // Either limit is enough by itself. The first case stays just under both; 600 s counts as
  // reached without any movement, and 5.01 km does after a single second.
  const Case cases[] = {
      {"599 s and 4.99 km", 599s, 4.99, false},
      {"600 s", 600s, 0.0, true},
      {"5.01 km", 1s, 5.01, true},
  };
  for (const Case& c : cases) {
    StateFixture f;
    // The user's own request counts as the last one.
    answered_first_request(f, true);
    f.clock.advance(c.after);
    f.state.walk.lat += c.moved_km * kDegreesPerKm;
    vl::ui::request_weather(f.state, false, true);
    const auto sent = weather_requests(f);
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_FALSE(sent[0].explicit_) << c.name;
    }
    EXPECT_EQ(f.state.weather.pending, c.sent) << c.name;
    EXPECT_TRUE(f.speech.spoken.empty()) << c.name;
  }
}

TEST(WeatherRequest, DuringADriveTheReplyDoesTheSpeaking) {
  StateFixture f;
  // Asked for by the user, yet "checking" is not spoken, because the third argument says a drive
  // is under way.
  vl::ui::request_weather(f.state, true, true);
  EXPECT_EQ(weather_requests(f).size(), 1u);
  EXPECT_TRUE(f.speech.spoken.empty());
}

TEST(WeatherRequest, AStoppedWorkerIsToldOnlyWhenTheUserAskedOutsideADrive) {
  struct Case {
    bool explicit_request;
    bool drive;
    std::vector<std::string> spoken;
  };
  const Case cases[] = {
      {true, false, {std::string(vl::ui::kWeatherUnavailable)}},
      {true, true, {}},
      {false, true, {}},
  };
  for (const Case& c : cases) {
    StateFixture f;
    f.stop_worker();
    vl::ui::request_weather(f.state, c.explicit_request, c.drive);
    EXPECT_FALSE(f.state.weather.pending);
    // The stamp is set even though nothing could be sent, so a failed try counts as a check too.
    EXPECT_TRUE(f.state.weather.last_check.at.has_value()) << "stamped before the send";
    EXPECT_EQ(f.speech.spoken, c.spoken);
  }
  // Not pending, so the user's next try asks again.
  StateFixture f;
  f.stop_worker();
  vl::ui::request_weather(f.state, true);
  // The second press hears "unavailable" again and not "on its way", which shows that the failed
  // send left nothing pending.
  vl::ui::request_weather(f.state, true);
  const std::string unavailable(vl::ui::kWeatherUnavailable);
  EXPECT_EQ(f.speech.spoken, (std::vector<std::string>{unavailable, unavailable}));
}

}  // namespace
