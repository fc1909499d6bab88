// OSRM route requests over a scripted transport: the request forms, the
// route cache with its older walking name, the driving retry and every
// failure sentence.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/failure_text.hpp"
#include "common/json_reader.hpp"
#include "data/http.hpp"
#include "data/store.hpp"
#include "data/worker_context.hpp"
#include "navigation/osrm_request.hpp"
#include "support/data_dir.hpp"
#include "support/environment.hpp"
#include "support/manual_clock.hpp"
#include "support/scripted_transport.hpp"
#include "worker/worker.hpp"

namespace {

using namespace std::chrono_literals;
using vl::Point;
using vl::Route;
using vl::RouteDestination;
using vl::testing::DataDir;
using vl::testing::ScriptedTransport;
using vl::testing::set_env;

// Drives request_osrm_route() from end to end with a transport that plays back prepared answers
// and a clock that notes how long it was told to sleep. A request passes through the endpoint
// check, the cache file for its mode and coordinates, the pacing, the server's answer and, for a
// car, one wider second try; a good route is then written to the cache. The tests look at the
// outside of that path: the URLs asked, the files left behind, the time slept and the sentence
// returned. Answers must be queued before the call that uses them, and the fixture sets the router
// addresses in the environment for every test that uses it.
constexpr char kBase[] = "http://127.0.0.1:9/routed-foot/route/v1/foot";
constexpr char kCarBase[] = "http://127.0.0.1:9/routed-car/route/v1/driving";
const Point kOrigin{52.5, 13.4};
const RouteDestination kPark{"Park", {52.501, 13.401}};
// The radiuses value holds one number per coordinate, split by a semicolon that has to be sent as
// %3B. Both ends may be up to 100 metres from a road or path.
constexpr char kQuery[] =
    "?steps=true&geometries=geojson&overview=full&radiuses=100%3B100&generate_hints=false";
// Differs from the first query in the second radius alone: the destination's grows to 500, while
// the origin's stays at 100.
constexpr char kRetryQuery[] =
    "?steps=true&geometries=geojson&overview=full&radiuses=100%3B500&generate_hints=false";
// Longitude comes first in the URL, the reverse of Point, and both are written with six decimals.
constexpr char kPath[] = "/13.400000,52.500000;13.401000,52.501000";

// The name goes into the JSON unescaped, so it must not hold quotes or backslashes. The line runs
// from kOrigin to kPark, but the reader does not compare it with the requested endpoints, and
// tests with other destinations use this reply too.
std::string one_step_reply(const std::string& name = "Main Street") {
  return R"({"code":"Ok","routes":[{"legs":[{"steps":[{"name":")" + name +
         R"(","maneuver":{"type":"depart","bearing_after":45},)"
         R"("geometry":{"coordinates":[[13.4,52.5],[13.401,52.501]]}}]}]}]})";
}

// The client's own words for a connection that failed.
const std::string kNoServer =
    "Route request failed: " + vl::HttpFailure{vl::HttpFailureKind::Connection, 0, {}}.description();

// The number at the end of the message is the position in the URL's coordinate list, so 1 is the
// destination and 0 the origin. It is what decides whether a second try makes sense.
const char kUnmatchedDestination[] =
    R"({"code":"NoSegment","message":"Could not find a matching segment for coordinate 1"})";
const char kUnmatchedOrigin[] =
    R"({"code":"NoSegment","message":"Could not find a matching segment for coordinate 0"})";

// Gives each test a fresh data folder, clock and transport. The transport is shared on purpose:
// the client sends through it while the test queues answers and reads the URLs from the same
// object.
class OsrmRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_ = std::make_shared<ScriptedTransport>();
    context_.client = std::make_shared<vl::HttpClient>(transport_);
    // The context keeps a bare pointer, so the clock has to live at least as long. Members are
    // destroyed in reverse order, and clock_ is declared before context_.
    context_.clock = &clock_;
    set_env(vl::kWalkingRouterUrlVariable, kBase);
    set_env(vl::kDrivingRouterUrlVariable, kCarBase);
  }
  // Environment variables belong to the whole process. Left in place, these addresses would leak
  // into whatever test runs next.
  void TearDown() override {
    set_env(vl::kWalkingRouterUrlVariable, nullptr);
    set_env(vl::kDrivingRouterUrlVariable, nullptr);
  }

  // The defaults make walk() the plain request that kFootFile names. A test that wants a second
  // real request has to change a coordinate, since a new name alone is answered from the cache.
  vl::Result<Route> walk(Point origin = kOrigin, RouteDestination to = kPark) {
    return vl::request_osrm_route(context_, origin.lat, origin.lon, std::move(to), false);
  }
  vl::Result<Route> drive() {
    return vl::request_osrm_route(context_, kOrigin.lat, kOrigin.lon, kPark, true);
  }

  std::string stored(const std::string& name) const { return vl::testing::slurp(data_ / name); }
  bool exists(const std::string& name) const { return std::filesystem::exists(data_ / name); }
  // The data folder does not exist until something is kept in it, so a test that plants a file
  // first has to create the folder.
  void store(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(data_.path());
    vl::testing::spit(data_ / name, text);
  }

  DataDir data_;
  vl::testing::ManualClock clock_;
  vl::WorkerContext context_;
  std::shared_ptr<ScriptedTransport> transport_;
};

// A cache name is made of the mode and the two endpoints, latitude first, unlike the URL. The
// place's name is not part of it, so two names for one point share a file.
const std::string kFootFile = "route_foot_52.500000_13.400000_52.501000_13.401000.json";
const std::string kCarFile = "route_car_v2_52.500000_13.400000_52.501000_13.401000.json";
const std::string kOlderFile = "route_52.500000_13.400000_52.501000_13.401000.json";

TEST_F(OsrmRequest, AsksOnceInTheServersFormAndCachesTheRoute) {
  transport_->answer(200, one_step_reply());
  auto route = walk();
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(route->name, "Park");
  EXPECT_EQ(route->maneuvers.at(0).text, "Head North East on Main Street, bearing 45 degrees");
  EXPECT_EQ(transport_->urls(), std::vector<std::string>{std::string(kBase) + kPath + kQuery});
  std::string expected;
  vl::write_route(*route, expected);
  // The file must hold exactly what write_route() produces from the returned route, so the
  // caller's copy and the kept copy cannot drift apart.
  EXPECT_EQ(stored(kFootFile), expected);

  // Asked again: from the file, with the new name, no request and no wait.
  const auto slept = clock_.slept;
  auto again = walk(kOrigin, {"Town park", kPark.point});
  ASSERT_TRUE(again.ok()) << again.error();
  // The name comes from the request and not from the file, which still has "Park" in it.
  EXPECT_EQ(again->name, "Town park");
  EXPECT_EQ(again->points, route->points);
  EXPECT_EQ(transport_->urls().size(), 1u);
  EXPECT_EQ(clock_.slept, slept);
}

TEST_F(OsrmRequest, RequestsArePacedTwoSecondsApart) {
  transport_->answer(200, one_step_reply());
  transport_->answer(200, one_step_reply());
  ASSERT_TRUE(walk().ok());
  // The first request has no predecessor to keep a distance from and goes out at once.
  EXPECT_EQ(clock_.slept, 0s);
  // The other destination matters: the same one would be answered from the cache and show no
  // pause.
  ASSERT_TRUE(walk(kOrigin, {"Elsewhere", {52.502, 13.402}}).ok());
  EXPECT_EQ(clock_.slept, 2s);
}

TEST_F(OsrmRequest, EndpointsAreCheckedBeforeAnythingElse) {
  // Not-a-number fails every ordinary comparison, so a check of the form "refuse if greater than
  // the limit" would let it through. Latitude already ends below 85.5, short of the pole.
  for (const Point& origin : {Point{85.5, 13.4}, Point{52.5, 180.5}, Point{std::nan(""), 13.4}}) {
    auto route = walk(origin);
    ASSERT_FALSE(route.ok());
    EXPECT_EQ(route.error(), "Invalid route endpoints");
  }
  auto route = walk(kOrigin, {"Pole", {-86, 0}});
  ASSERT_FALSE(route.ok());
  EXPECT_EQ(route.error(), "Invalid route endpoints");
  EXPECT_TRUE(transport_->urls().empty());
  // Not even the data folder has been created, so the check comes before any work on the cache.
  EXPECT_FALSE(std::filesystem::exists(data_.path()));
}

TEST_F(OsrmRequest, AnUnusableCacheFileIsFetchedAgainAndReplaced) {
  // Valid JSON, one point: rebuilding refuses it.
  store(kFootFile,
        R"({"name":"Old","destination":{"lat":52.501,"lon":13.401},"points":[{"lat":52.5,"lon":13.4}],)"
        R"("distances":[0],"maneuvers":[{"at":0,"text":"Go","bearing":0}]})");
  transport_->answer(200, one_step_reply());
  auto route = walk();
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(transport_->urls().size(), 1u);
  // The planted file said "Go"; finding the street shows that it was overwritten and not just
  // passed over. Otherwise every later call would have to fetch the route again.
  EXPECT_NE(stored(kFootFile).find("Main Street"), std::string::npos);
}

TEST_F(OsrmRequest, TheOlderWalkingFileIsCopiedToTheCurrentName) {
  transport_->answer(200, one_step_reply("Fresh Street"));
  ASSERT_TRUE(walk().ok());
  const std::string text = stored(kFootFile);
  // Renaming a file that was just written gives an older cache with valid contents, without
  // spelling the format out here.
  std::filesystem::rename(data_ / kFootFile, data_ / kOlderFile);

  auto route = walk(kOrigin, {"Renamed", kPark.point});
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(route->name, "Renamed");
  // Still the one request from the set-up above, so the route came from disk.
  EXPECT_EQ(transport_->urls().size(), 1u);
  // The older file stays where it was; a new one is written beside it.
  EXPECT_TRUE(exists(kOlderFile));
  ASSERT_TRUE(exists(kFootFile));
  // The copy is written from the renamed route and is not a byte copy, so it holds the name of
  // this request.
  EXPECT_NE(stored(kFootFile).find("\"name\":\"Renamed\""), std::string::npos);

  // A driving request never reads the walking files.
  transport_->answer(200, one_step_reply());
  ASSERT_TRUE(drive().ok());
  EXPECT_EQ(transport_->urls().size(), 2u);
  EXPECT_EQ(transport_->urls().back(), std::string(kCarBase) + kPath + kQuery);
  EXPECT_TRUE(exists(kCarFile));
}

TEST_F(OsrmRequest, DrivingRetriesOnceWhenTheDestinationFindsNoRoad) {
  // Matched on the retry.
  transport_->answer(400, kUnmatchedDestination);
  transport_->answer(200, one_step_reply());
  auto route = drive();
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(route->maneuvers.at(0).text, "Head onto Main Street");
  const std::string url = std::string(kCarBase) + kPath;
  // Both tries go to the same address and path. The answer to the first names coordinate 1, and
  // the second therefore widens the second radius.
  EXPECT_EQ(transport_->urls(), (std::vector<std::string>{url + kQuery, url + kRetryQuery}));
  // The second try belongs to the same request and does not wait out the two seconds that separate
  // requests.
  EXPECT_EQ(clock_.slept, 0s);
}

TEST_F(OsrmRequest, DrivingFailuresTheRetryCannotMend) {
  struct Case {
    const char* what;
    // The answers are played in order, one for each try. The requests member then says how many of
    // them should have been asked for.
    std::vector<std::pair<int, std::string>> answers;  // status 0: no connection
    std::size_t requests;
    std::string error;
  };
  // Worded differently from the first refusal, so the test can tell which of the two is reported:
  // it has to be the later one.
  const std::string second = R"({"code":"NoSegment","message":"Still nothing near coordinate 1"})";
  // A second try needs both the code "NoSegment" and a message about coordinate 1. An unmatched
  // origin lacks the second and "InvalidQuery" lacks the first, so each stops after one request.
  // The wider radius applies to the destination and could not help the origin. When the second try
  // finds no server, that failure is reported and the first refusal is dropped.
  const Case cases[] = {
      {"the origin finds no road",
       {{400, kUnmatchedOrigin}},
       1,
       "Driving route failed: Could not find a matching segment for coordinate 0. Any previous route is "
       "unchanged."},
      {"the retry fails too: its message",
       {{400, kUnmatchedDestination}, {400, second}},
       2,
       "Driving route failed: Still nothing near coordinate 1. Any previous route is unchanged."},
      {"the retry finds no server", {{400, kUnmatchedDestination}, {0, ""}}, 2, kNoServer},
      {"another code",
       {{400, R"({"code":"InvalidQuery","message":"coordinate 1 is bad"})"}},
       1,
       "Driving route failed: coordinate 1 is bad. Any previous route is unchanged."},
      {"a reply without a route", {{200, R"({"code":"Ok","routes":[]})"}}, 1, "No driving route returned"},
      {"a route without usable points",
       {{200, R"({"code":"Ok","routes":[{"legs":[]}]})"}},
       1,
       "The route has no usable driving geometry"},
  };
  for (const Case& c : cases) {
    // Clearing the exchanges makes the count below belong to this case alone, and clearing the
    // answers keeps an unused one from being played to the next case.
    transport_->exchanges.clear();
    transport_->answers.clear();
    for (const auto& [status, body] : c.answers) {
      if (status == 0) {
        transport_->answers.push_back(vl::HttpFailure{vl::HttpFailureKind::Connection, 0, {}});
      } else {
        transport_->answer(status, body);
      }
    }
    auto route = drive();
    ASSERT_FALSE(route.ok()) << c.what;
    EXPECT_EQ(route.error(), c.error) << c.what;
    EXPECT_EQ(transport_->urls().size(), c.requests) << c.what;
  }
  // A failed request must leave nothing in the cache. A file written by one case would also answer
  // the next one, as all of them ask for the same two points.
  EXPECT_FALSE(exists(kCarFile));
}

TEST_F(OsrmRequest, WalkingFailuresAreSentences) {
  struct Case {
    const char* what;
    int status;  // 0: no connection
    std::string body;
    std::string error;
  };
  // A refused request is explained by the body's message if that is JSON text, and otherwise by
  // the status line, as with the HTML page and the message of 7. A status of 200 goes on to the
  // reply reader, whose own sentence is returned without the "Walking route failed" frame. In the
  // case with controls, the two spaces before "[31m" are the server's own space and the one that
  // replaces the escape character.
  const Case cases[] = {
      {"no retry for walking", 400, kUnmatchedDestination,
       "Walking route failed: Could not find a matching segment for coordinate 1. Any previous route is "
       "unchanged."},
      {"an HTML error page", 503, "<html>busy</html>",
       "Walking route failed: 503 Service Unavailable. Any previous route is unchanged."},
      {"a status without a phrase", 599, "{}",
       "Walking route failed: 599 <unknown status code>. Any previous "
       "route is unchanged."},
      {"a message that is not text", 404, R"({"message":7})",
       "Walking route failed: 404 Not Found. Any previous route is unchanged."},
      // The server's words reach speech without its line breaks and colour codes.
      {"a message with controls", 400,
       R"({"code":"InvalidQuery","message":"Bad\nquery \u001b[31mhere\u001b[0m\r\nend"})",
       "Walking route failed: Bad query  [31mhere [0m end. Any previous route is unchanged."},
      {"a reply that is not JSON", 200, "<html>", "expected value at line 1 column 1"},
      {"a reply with another code", 200, R"({"code":"NoRoute"})", "No walking route: NoRoute"},
      {"no server", 0, "", kNoServer},
  };
  for (const Case& c : cases) {
    transport_->exchanges.clear();
    if (c.status == 0) {
      transport_->answers.push_back(vl::HttpFailure{vl::HttpFailureKind::Connection, 0, {}});
    } else {
      transport_->answer(c.status, c.body);
    }
    auto route = walk();
    ASSERT_FALSE(route.ok()) << c.what;
    EXPECT_EQ(route.error(), c.error) << c.what;
    // One request in every case, including the unmatched destination that would be tried again for
    // a car.
    EXPECT_EQ(transport_->urls().size(), 1u) << c.what;
  }
  EXPECT_FALSE(exists(kFootFile));

  // A server's long message is cut, the sentence around it kept.
  transport_->answer(500, R"({"message":")" + std::string(400, 'x') + R"("})");
  auto route = walk();
  ASSERT_FALSE(route.ok());
  EXPECT_EQ(route.error().rfind("Walking route failed: xxx", 0), 0u);
  // The three bytes are the UTF-8 form of the ellipsis. It stands before the closing words, so the
  // server's text was shortened first and the sentence built around it afterwards.
  EXPECT_TRUE(route.error().ends_with("\xE2\x80\xA6. Any previous route is unchanged.")) << route.error();
  // Counts characters and not bytes, since the ellipsis is one character but three bytes. The
  // whole sentence fills the limit exactly, so the room left for the message is the limit less the
  // fixed words.
  EXPECT_EQ(vl::character_count(route.error()), vl::kFailureTextLimit);
}

TEST_F(OsrmRequest, EndpointsLoseTrailingSlashesAndCoordinatesKeepTheirSign) {
  // Two slashes, so that removing just one would still leave a doubled slash in the URL below.
  set_env(vl::kWalkingRouterUrlVariable, std::string(kBase) + "//");
  transport_->answer(200, R"({"code":"Ok","routes":[{"legs":[{"steps":[{"maneuver":{"type":"depart"},)"
                          R"("geometry":{"coordinates":[[-0.1,51.5],[-0.101,51.501]]}}]}]}]})");
  auto route = walk({51.5, -0.1}, {"Square", {51.501, -0.101}});
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(transport_->urls().at(0),
            std::string(kBase) + "/-0.100000,51.500000;-0.101000,51.501000" + kQuery);
  // The minus sign has to reach the file name too: without it, places at equal distances east and
  // west of Greenwich would share one file.
  EXPECT_TRUE(exists("route_foot_51.500000_-0.100000_51.501000_-0.101000.json"));

#ifndef _WIN32
  // An empty variable is used as it is: no address to ask. (Windows' C
  // library cannot hold an empty variable.)
  set_env(vl::kWalkingRouterUrlVariable, "");
  // Uses endpoints that are not in the cache, so the request really gets as far as the empty
  // address.
  auto empty = walk(kOrigin, {"Elsewhere", {52.502, 13.402}});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().rfind("Route request failed: ", 0), 0u) << empty.error();
  // Still the one from the first half: the empty address was refused before anything reached the
  // transport.
  EXPECT_EQ(transport_->urls().size(), 1u);
#endif
}

TEST_F(OsrmRequest, ARouteThatCannotBeCachedIsStillReturnedAndSaidOnce) {
  struct Case {
    const char* name;
    // Runs just before its case, not when the table is built. Otherwise the second arrangement
    // would undo the first one's change to the environment.
    std::function<void()> arrange;
    std::string words;
  };
  const Case cases[] = {
      {"the data folder lies below a file",
       [this] {
         // The data path leads through an ordinary file, so the folder can neither be found nor
         // created.
         vl::testing::spit(data_.root() / "blocker", "x");
         set_env("VANTERLOOK_DATA", (data_.root() / "blocker" / "data").string());
       },
       "a file stands where the data folder should be"},
      {"a folder in the cache file's place",
       [this] {
         // Points the data folder back to the fixture's own, because the case before left it below
         // the blocker.
         set_env("VANTERLOOK_DATA", data_.path().string());
         // The inner folder keeps the one in the cache file's place from being empty, so it cannot
         // simply be replaced by a file.
         std::filesystem::create_directories(data_ / (kFootFile + "/inside"));
       },
       "a folder stands where the file should be"},
  };
  for (const Case& c : cases) {
    c.arrange();
    transport_->answer(200, one_step_reply());
    auto route = walk();
    // Being unable to keep the route is not a failure of the request; the caller gets the route,
    // and the complaint travels separately in the context.
    ASSERT_TRUE(route.ok()) << c.name << ": " << route.error();
    EXPECT_FALSE(route->points.empty()) << c.name;
    // Only the start and the end are compared, because the system's own words in between differ
    // from one platform to another.
    EXPECT_EQ(context_.not_kept.rfind(
                  "The route is not kept for offline use: " + c.words + ". The system said: ", 0),
              0u)
        << c.name << ": " << context_.not_kept;
    EXPECT_TRUE(context_.not_kept.ends_with(").")) << context_.not_kept;
    // Emptied so that the next case is judged by its own note and not by one left over from this
    // case.
    context_.not_kept.clear();
  }
}

TEST(OsrmDefaults, TheDefaultServersAndTheWordingHelpers) {
  // Runs without the fixture and so clears the variables itself; a value set in the developer's
  // shell would otherwise hide the defaults.
  set_env(vl::kWalkingRouterUrlVariable, nullptr);
  set_env(vl::kDrivingRouterUrlVariable, nullptr);
  EXPECT_EQ(vl::osrm_router_url(false), "https://routing.openstreetmap.de/routed-foot/route/v1/foot");
  EXPECT_EQ(vl::osrm_router_url(true), "https://routing.openstreetmap.de/routed-car/route/v1/driving");
  // The wording is changed by plain replacement, capitalised and lower case alike, even inside a
  // longer run: "walkingwalking" becomes "drivingdriving".
  EXPECT_EQ(vl::valhalla_default_url(), "https://valhalla1.openstreetmap.de/route");
  EXPECT_EQ(vl::to_driving_wording("Walking: no walking route, walkingwalking"),
            "Driving: no driving route, drivingdriving");
  EXPECT_EQ(vl::route_error_wording(false, "No walking route"), "No walking route");
  // "disk full" is not one of the situations with words of their own, so the general reason is
  // given and the system's text follows it.
  EXPECT_EQ(
      vl::route_cache_error("route_x.json", "disk full"),
      "The route is not kept for offline use: the system refused to write it. The system said: disk full.");
  EXPECT_EQ(vl::http_status_text(404), "404 Not Found");
  EXPECT_EQ(vl::http_status_text(299), "299 <unknown status code>");
  auto parsed = vl::json::parse(R"({"message":"busy"})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(vl::json_error_message(*parsed), "busy");
  // The value is a bare JSON string and not an object with a message member, so there is nothing
  // to return, although the string itself reads "message".
  EXPECT_EQ(vl::json_error_message(vl::json::Value("message")), std::nullopt);
}

// Goes through the worker's service table instead of calling the function directly, which checks
// that the travel mode is turned into the right driving flag.
TEST_F(OsrmRequest, TheWorkerAsksTheServerOfTheTravelMode) {
  const vl::WorkerServices services = vl::default_worker_services();
  transport_->answer(200, one_step_reply());
  transport_->answer(200, one_step_reply());
  auto walking = services.request_osrm_route(context_, kOrigin, kPark, vl::TravelMode::Walking);
  // Same endpoints as the walking request just before it, so this would make no second request if
  // the two modes shared a cache file.
  auto driving = services.request_osrm_route(context_, kOrigin, kPark, vl::TravelMode::Driving);
  ASSERT_TRUE(walking.ok()) << walking.error();
  ASSERT_TRUE(driving.ok()) << driving.error();
  EXPECT_EQ(transport_->urls(), (std::vector<std::string>{std::string(kBase) + kPath + kQuery,
                                                          std::string(kCarBase) + kPath + kQuery}));
  EXPECT_TRUE(exists(kFootFile));
  EXPECT_TRUE(exists(kCarFile));
}

}  // namespace
