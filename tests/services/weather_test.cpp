// Weather against the fake forecast service (in-process natively, the
// fake-services program under Wine) and the spoken phrase.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "common/json_record.hpp"
#include "services/weather.hpp"
#include "support/environment.hpp"
#include "support/manual_clock.hpp"
#include "support/scripted_transport.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::WeatherReport;
using vl::testing::ManualClock;
using vl::testing::reply;
using vl::testing::ScriptedReply;
using vl::testing::ScriptedTransport;
using vl::testing::ServiceHost;
using vl::testing::set_env;

// The row that puts this in wind speed and precipitation expects both phrases to be left out, so a
// value that is not a number is worded like one too small to mention.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DescribeWeather, WordsTemperatureConditionsPrecipitationAndWind) {
  struct Case {
    // Initialised by position: temperature, wind speed, wind direction, precipitation, code. In
    // the first row 12.5 is said as 13, 14.6 as 15 and code 61 as rain, while the direction of 200
    // is not spoken. Reordering the fields of the report would silently change what these rows
    // mean.
    WeatherReport report;
    const char* text;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Precipitation is said from 0.5 and
  // wind from 5, and the limit applies to the value before rounding: 4.9 would round to 5 yet is
  // left out.
  const Case cases[] = {
      {{12.5, 14.6, 200.0, 1.3, 61},
       "13 degrees Celsius, rain, precipitation 1.3 millimetres, wind 15 kilometres per hour"},
      {{2.5, 0.0, 0.0, 0.0, 0}, "3 degrees Celsius, clear sky"},
      {{-2.5, 0.0, 0.0, 0.0, 0}, "-3 degrees Celsius, clear sky"},
      // Rounds to zero from below: said "0", never "-0".
      {{-0.4, 0.0, 0.0, 0.0, 3}, "0 degrees Celsius, overcast"},
      {{-0.0, 0.0, 0.0, 0.0, 3}, "0 degrees Celsius, overcast"},
      {{10.0, 0.0, 0.0, 0.5, 3}, "10 degrees Celsius, overcast, precipitation 0.5 millimetres"},
      {{10.0, 0.0, 0.0, 0.49, 3}, "10 degrees Celsius, overcast"},
      {{10.0, 5.0, 0.0, 0.0, 3}, "10 degrees Celsius, overcast, wind 5 kilometres per hour"},
      {{10.0, 4.9, 0.0, 0.0, 3}, "10 degrees Celsius, overcast"},
      {{10.0, kNaN, 0.0, kNaN, 3}, "10 degrees Celsius, overcast"},
      {{10.0, 0.0, 0.0, 0.0, 255}, "10 degrees Celsius, mixed conditions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::describe_weather(c.report), c.text);
  }
}

// The rows sit on both sides of the range edges, because codes in a gap must fall back to "mixed
// conditions" and not to a neighbouring range. Fog is two single codes, 45 and 48, with 46 between
// them unnamed.
TEST(DescribeWeather, ConditionWordsFollowTheWmoCodeRanges) {
  struct Case {
    // Kept as an int so that a failure prints the number; a std::uint8_t would be streamed as a
    // character. Rows must stay within 0 to 255, or the cast below would wrap them onto another
    // code.
    int code;
    const char* words;
  };
  const Case cases[] = {
      {0, "clear sky"},
      {1, "mostly clear"},
      {2, "partly cloudy"},
      {3, "overcast"},
      {4, "mixed conditions"},
      {44, "mixed conditions"},
      {45, "fog"},
      {46, "mixed conditions"},
      {48, "fog"},
      {49, "mixed conditions"},
      {50, "mixed conditions"},
      {51, "drizzle"},
      {57, "drizzle"},
      {58, "mixed conditions"},
      {60, "mixed conditions"},
      {61, "rain"},
      {67, "rain"},
      {68, "mixed conditions"},
      {70, "mixed conditions"},
      {71, "snow"},
      {77, "snow"},
      {78, "mixed conditions"},
      {79, "mixed conditions"},
      {80, "rain showers"},
      {82, "rain showers"},
      {83, "mixed conditions"},
      {84, "mixed conditions"},
      {85, "snow showers"},
      {86, "snow showers"},
      {87, "mixed conditions"},
      {94, "mixed conditions"},
      {95, "thunderstorms"},
      {99, "thunderstorms"},
      {100, "mixed conditions"},
      {255, "mixed conditions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::weather_condition(static_cast<std::uint8_t>(c.code)), c.words) << c.code;
  }
}

// Temperature and code are required, and the temperature is checked first: an empty "current"
// lacks both and is reported as having no temperature. Wind and precipitation are optional and
// become 0 when absent or of the wrong type. A code of 317 must be held at 255, since its low byte
// is 61 (317 - 256), which would be announced as rain.
TEST(WeatherReply, ReadsCurrentConditionsAndRefusesWhatIsMissing) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;  // nullptr: a report
    // Compared only when error is null; the refused rows leave it empty.
    WeatherReport report;
  };
  const Case cases[] = {
      {"all members",
       R"({"latitude":48,"current":{"time":"2026-12-16T08:00","temperature_2m":12.5,"weather_code":61,)"
       R"("wind_speed_10m":14.6,"wind_direction_10m":200,"precipitation":1.3}})",
       nullptr,
       {12.5, 14.6, 200.0, 1.3, 61}},
      {"an integer temperature",
       R"({"current":{"temperature_2m":21,"weather_code":0}})",
       nullptr,
       {21.0, 0, 0, 0, 0}},
      {"wind and precipitation not numbers",
       R"({"current":{"temperature_2m":1,"weather_code":2,"wind_speed_10m":"7","precipitation":null}})",
       nullptr,
       {1.0, 0, 0, 0, 2}},
      {"a code above 255 is not its low byte",
       R"({"current":{"temperature_2m":1,"weather_code":317}})",
       nullptr,
       {1.0, 0, 0, 0, 255}},
      {"a code with a fraction",
       R"({"current":{"temperature_2m":1,"weather_code":3.0}})",
       "Weather response has no conditions",
       {}},
      {"a negative code",
       R"({"current":{"temperature_2m":1,"weather_code":-1}})",
       "Weather response has no conditions",
       {}},
      {"no code", R"({"current":{"temperature_2m":1}})", "Weather response has no conditions", {}},
      {"a temperature as text",
       R"({"current":{"temperature_2m":"12","weather_code":1}})",
       "Weather response has no temperature",
       {}},
      {"neither is the temperature first", R"({"current":{}})", "Weather response has no temperature", {}},
      {"no current", R"({"temperature_2m":1,"weather_code":1})", "Weather response has no temperature", {}},
      {"not an object", R"([1,2])", "Weather response has no temperature", {}},
      {"not JSON",
       "<html>busy</html>",
       "Weather unavailable: the reply is not valid JSON (expected value at line 1 column 1)",
       {}},
  };
  for (const Case& c : cases) {
    auto got = vl::read_weather_reply(c.body);
    if (c.error) {
      // Fatal, because reading the error needs a failed result, just as the other branch needs a
      // report before dereferencing. The first row to fail here ends the test, so later rows do
      // not run.
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, c.report) << c.name;
    }
  }
}

TEST(WeatherReport, JsonFormKeepsTheFieldOrder) {
  WeatherReport report{12.5, 14.6, 200.0, 1.3, 61};
  // The text is compared whole, so member order and number form both count: the direction keeps
  // its fraction as 200.0, while the code is written as a plain integer.
  const std::string text = vl::json::write_document(report);
  EXPECT_EQ(
      text,
      R"({"temperature_c":12.5,"wind_speed_kmh":14.6,"wind_direction_deg":200.0,"precipitation_mm":1.3,)"
      R"("weather_code":61})");
  auto back = vl::json::read_document<WeatherReport>(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, report);
}

// One host serves the whole suite, while the client, clock and context are new for each test. Time
// slept in one test therefore does not count in another.
class FetchWeather : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The host is released into a raw static pointer, so the suite owns it from here until
    // TearDownTestSuite deletes it.
    host_ = ServiceHost::start(
                {
                    {"/v1/forecast", reply(200, R"({"current":{"temperature_2m":12.5,"weather_code":61,)"
                                                R"("wind_speed_10m":14.6,"wind_direction_10m":200,)"
                                                R"("precipitation":1.3}})")},
                    {"/down/v1/forecast", reply(500, R"({"error":true})")},
                })
                .release();
  }
  // The tests of this suite leave the variable set, and the environment belongs to the process, so
  // it is cleared here before other suites run.
  static void TearDownTestSuite() {
    delete host_;
    set_env(vl::kWeatherUrlVariable, nullptr);
  }

  void SetUp() override {
    auto built = vl::build_http_client();
    ASSERT_TRUE(built.ok()) << built.error();
    context_.client = built.value();
    context_.clock = &clock_;
  }

  static ServiceHost* host_;
  ManualClock clock_;
  vl::WorkerContext context_;
};

ServiceHost* FetchWeather::host_ = nullptr;

TEST_F(FetchWeather, AsksForTheCurrentConditionsWithShortestCoordinates) {
  const std::string url = host_->base_url() + "/v1/forecast";
  set_env(vl::kWeatherUrlVariable, url.c_str());
  auto report = vl::fetch_weather(context_, {48.0, -33.8688});
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(vl::describe_weather(*report),
            "13 degrees Celsius, rain, precipitation 1.3 millimetres, wind 15 kilometres per hour");
  // Uses the same context as the first call, which is what makes the pacing apply. The tiny
  // latitude must be written out as 0.0000001, not in exponent form as 1e-07.
  auto second = vl::fetch_weather(context_, {0.0000001, 11.5});
  ASSERT_TRUE(second.ok()) << second.error();

  std::vector<std::string> targets;
  // Filtered by path because the host is shared: the failure test asks for /down/v1/forecast,
  // which must not enter the count.
  for (const auto& r : host_->requests()) {
    if (r.path == "/v1/forecast") targets.push_back(r.target);
  }
  const std::string current =
      "&current=temperature_2m%2Cweather_code%2Cwind_speed_10m%2Cwind_direction_10m%2Cprecipitation";
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0], "/v1/forecast?latitude=48&longitude=-33.8688" + current);
  EXPECT_EQ(targets[1], "/v1/forecast?latitude=0.0000001&longitude=11.5" + current);
  // Both were paced: the second waited out the 2 s from the first's start.
  EXPECT_EQ(clock_.slept, 2s);
}

TEST_F(FetchWeather, ServiceFailuresBecomeWeatherUnavailable) {
  struct Case {
    // Owns its text, since two rows are joined at run time from the host's address and a bare
    // pointer to them would dangle.
    std::string url;
    const char* error;
  };
  const Case cases[] = {
      {host_->base_url() + "/down/v1/forecast", "Weather unavailable: the service answered with status 500"},
      {"", "Weather unavailable: the service address is not an http or https address"},
      {"file:///etc/passwd", "Weather unavailable: the service address is not an http or https address"},
      {host_->fault_url() + "/close",
       "Weather unavailable: the service closed the connection without answering"},
  };
  for (const Case& c : cases) {
    set_env(vl::kWeatherUrlVariable, c.url.c_str());
#ifdef _WIN32
    // The Windows C library cannot hold an empty variable: setting one removes it.
    if (c.url.empty()) continue;
#endif
    auto report = vl::fetch_weather(context_, {48.0, 11.0});
    ASSERT_FALSE(report.ok()) << c.url;
    EXPECT_EQ(report.error(), c.error) << c.url;
  }
}

// The forecast waits 12 s at most, not the client's 75 s, and a time-out
// is said as one. That the transports hold the bound however slowly a
// server trickles its reply is http_client_test's.
TEST(FetchWeatherTimeOut, TheRequestWaitsTwelveSecondsAtMostAndATimeOutIsSaid) {
  // The test keeps its own share of the transport so that it can inspect the recorded exchanges
  // after the fetch.
  auto transport = std::make_shared<ScriptedTransport>();
  transport->answers.push_back(vl::HttpFailure{vl::HttpFailureKind::Timeout, 0, {}});
  ManualClock clock;
  vl::WorkerContext context;
  context.client = std::make_shared<vl::HttpClient>(transport);
  context.clock = &clock;
  set_env(vl::kWeatherUrlVariable, "http://127.0.0.1:9/v1/forecast");
  auto report = vl::fetch_weather(context, {48.0, 11.0});
  // Cleared before the assertions, because a fatal one returns at once and would leave the address
  // set for later tests.
  set_env(vl::kWeatherUrlVariable, nullptr);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error(), "Weather unavailable: the request timed out");
  // Exactly one exchange: a time-out is reported without a second attempt.
  ASSERT_EQ(transport->exchanges.size(), 1u);
  EXPECT_EQ(transport->exchanges[0].timeout, 12s);
}

// The variable is read again on each call, so a change takes effect at once, and its value is used
// as it stands with no path added.
TEST(WeatherUrl, TheVariableOverridesTheDefault) {
  set_env(vl::kWeatherUrlVariable, nullptr);
  EXPECT_EQ(vl::weather_url(), "https://api.open-meteo.com/v1/forecast");
  set_env(vl::kWeatherUrlVariable, "http://127.0.0.1:9/forecast");
  EXPECT_EQ(vl::weather_url(), "http://127.0.0.1:9/forecast");
#ifndef _WIN32
  // Not Unicode text: counts as missing.
  set_env(vl::kWeatherUrlVariable, "http://127.0.0.1:9/caf\xe9");
  // In UTF-8 the byte e9 opens a three-byte sequence that the string never completes, so the
  // default address is used.
  EXPECT_EQ(vl::weather_url(), "https://api.open-meteo.com/v1/forecast");
#endif
  set_env(vl::kWeatherUrlVariable, nullptr);
}

}  // namespace
