// Valhalla driving routes: the request body, the cache file names and the
// endpoint, then whole requests against the fake route server.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "navigation/osrm_request.hpp"
#include "navigation/valhalla.hpp"
#include "support/data_dir.hpp"
#include "support/environment.hpp"
#include "support/manual_clock.hpp"
#include "support/scripted_transport.hpp"

namespace {

using namespace std::chrono_literals;
using vl::Point;
using vl::Route;
using vl::RouteDestination;
using vl::RoutePreference;
using vl::testing::DataDir;
using vl::testing::ScriptedTransport;
using vl::testing::set_env;

// Members come in alphabetical order at every level, so the body can be compared as one string.
// The preference changes one costing option only: use_highways is 0 for PreferLocal,
// exclude_highways is true for AvoidMotorways.
TEST(ValhallaRequest, BodyHasSortedMembersAndShortestNumbersWithAPoint) {
  EXPECT_EQ(vl::valhalla_body(RoutePreference::PreferLocal, Point{52.5, 13.4}, Point{52.52, 13.41}),
            R"({"costing":"auto","costing_options":{"auto":{"use_highways":0}},"format":"osrm",)"
            R"("locations":[{"lat":52.5,"lon":13.4},{"lat":52.52,"lon":13.41}],"shape_format":"geojson"})");
  EXPECT_EQ(
      vl::valhalla_body(RoutePreference::AvoidMotorways, Point{-33.0, 151.0}, Point{-33.8688, 151.2093}),
      R"({"costing":"auto","costing_options":{"auto":{"exclude_highways":true}},"format":"osrm",)"
      R"("locations":[{"lat":-33.0,"lon":151.0},{"lat":-33.8688,"lon":151.2093}],)"
      R"("shape_format":"geojson"})");
  // The shortest form that reads back to the same double.
  EXPECT_NE(vl::valhalla_body(RoutePreference::PreferLocal, Point{0.1 + 0.2, 13.0}, Point{1.0, 2.0})
                .find(R"({"lat":0.30000000000000004,"lon":13.0})"),
            std::string::npos);
}

// Coordinates always get six decimals, so 52.5 becomes 52.500000, and 52.5000001 would lead to the
// same file. The preference word keeps the two kinds of route apart.
TEST(ValhallaRequest, CacheNamesCarryTheWordAndSixDecimals) {
  const Point from{52.5, -0.1};
  const Point to{52.520008, 13.404954};
  EXPECT_EQ(vl::valhalla_cache_name(RoutePreference::PreferLocal, from, to),
            "route_car_v2_local_52.500000_-0.100000_52.520008_13.404954.json");
  EXPECT_EQ(vl::valhalla_cache_name(RoutePreference::AvoidMotorways, from, to),
            "route_car_v2_no_motorways_52.500000_-0.100000_52.520008_13.404954.json");
  EXPECT_EQ(vl::valhalla_preference_wording(RoutePreference::PreferLocal), "Prefer smaller roads");
  EXPECT_EQ(vl::valhalla_preference_wording(RoutePreference::AvoidMotorways), "Avoid motorways");
}

// The slash at the end stays. An empty value counts as set and is returned as it is; only a
// missing variable brings the built-in address.
TEST(ValhallaRequest, EndpointVariableIsUsedUnchanged) {
  vl::testing::set_env(vl::kValhallaUrlVariable, "http://127.0.0.1:9/route/");
  EXPECT_EQ(vl::valhalla_url(), "http://127.0.0.1:9/route/");
#ifndef _WIN32  // the Windows C runtime cannot hold an empty variable
  vl::testing::set_env(vl::kValhallaUrlVariable, "");
  EXPECT_EQ(vl::valhalla_url(), "");
#endif
  vl::testing::unset_env(vl::kValhallaUrlVariable);
  const std::string fallback = vl::valhalla_url();
  EXPECT_TRUE(fallback.starts_with("https://"));
  EXPECT_TRUE(fallback.ends_with("/route"));
}

constexpr char kUrl[] = "http://127.0.0.1:9/route/";
const Point kOrigin{52.5, 13.4};
const RouteDestination kPark{"Park", {52.52, 13.41}};
// Written out and not made with valhalla_cache_name, so a changed name, which would leave stored
// routes unfound, shows up here.
const std::string kLocalFile = "route_car_v2_local_52.500000_13.400000_52.520000_13.410000.json";
const std::string kNoMotorwaysFile = "route_car_v2_no_motorways_52.500000_13.400000_52.520000_13.410000.json";
const std::string kOsrmCarFile = "route_car_v2_52.500000_13.400000_52.520000_13.410000.json";

// Coordinates are longitude first, the reverse of Point, so 13.4,52.5 is kOrigin. The arrive step
// has no extent: its two coordinates are the same.
constexpr char kReply[] =
    R"({"code":"Ok","routes":[{"legs":[{"steps":[{"name":"Main Street","maneuver":{"type":"depart",)"
    R"("bearing_after":45},"geometry":{"coordinates":[[13.4,52.5],[13.41,52.52]]}},{"name":"",)"
    R"("maneuver":{"type":"arrive","bearing_after":0},"geometry":{"coordinates":[[13.41,52.52],)"
    R"([13.41,52.52]]}}]}]}]})";

// GoogleTest makes a new object for each test, so folder, clock and transport start fresh. A test
// queues replies with answer, calls ask, then inspects exchanges and the data folder. The endpoint
// variable belongs to the process, not the object, and is therefore set and cleared around each
// test.
class ValhallaRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_ = std::make_shared<ScriptedTransport>();
    // Fixture and client share the transport, so a test can still add replies and read exchanges
    // after the client is built.
    context_.client = std::make_shared<vl::HttpClient>(transport_);
    context_.clock = &clock_;
    set_env(vl::kValhallaUrlVariable, kUrl);
  }
  void TearDown() override { set_env(vl::kValhallaUrlVariable, nullptr); }

  vl::Result<Route> ask(RoutePreference preference, RouteDestination to = kPark, Point from = kOrigin) {
    return vl::request_valhalla_route(context_, from, std::move(to), preference);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(data_ / name); }
  std::string stored(const std::string& name) const { return vl::testing::slurp(data_ / name); }

  DataDir data_;
  vl::testing::ManualClock clock_;
  vl::WorkerContext context_;
  std::shared_ptr<ScriptedTransport> transport_;
};

TEST_F(ValhallaRoute, PostsTheBodyToTheAddressAsSetAndCachesPerPreference) {
  transport_->answer(200, kReply);
  auto local = ask(RoutePreference::PreferLocal);
  ASSERT_TRUE(local.ok()) << local.error();
  EXPECT_EQ(local->name, "Park");
  EXPECT_EQ(local->maneuvers.back().text.rfind("Arrive", 0), 0u) << local->maneuvers.back().text;
  ASSERT_EQ(transport_->exchanges.size(), 1u);
  // This refers into exchanges, so it is read only before the next request adds an entry.
  const vl::HttpExchange& sent = transport_->exchanges[0];
  EXPECT_EQ(sent.method, vl::HttpMethod::Post);
  EXPECT_EQ(sent.url, kUrl);
  EXPECT_EQ(sent.body, vl::valhalla_body(RoutePreference::PreferLocal, kOrigin, kPark.point));
  EXPECT_EQ(sent.timeout, 55s);
  bool json_type = false;
  // The headers are searched, so their order and any extra ones do not matter.
  for (const auto& [name, value] : sent.headers)
    json_type |= name == "Content-Type" && value == "application/json";
  EXPECT_TRUE(json_type);
  std::string written;
  vl::write_route(*local, written);
  EXPECT_EQ(stored(kLocalFile), written);

  transport_->answer(200, kReply);
  // The trip is the same, but the stored local route must not answer it: the file name differs by
  // preference, so a second request goes out.
  ASSERT_TRUE(ask(RoutePreference::AvoidMotorways).ok());
  EXPECT_NE(transport_->exchanges.back().body.find(R"({"auto":{"exclude_highways":true}})"),
            std::string::npos);
  EXPECT_EQ(transport_->exchanges.back().body.find("use_highways"), std::string::npos);
  EXPECT_TRUE(exists(kNoMotorwaysFile));
  EXPECT_FALSE(exists(kOsrmCarFile));
  // The total is 2 s, so the first request did not wait at all.
  EXPECT_EQ(clock_.slept, 2s);  // the second request was paced
}

// Only coordinates and preference form the cache file name. The route stored for Park is therefore
// found for Town park too, and takes its name from the new request.
TEST_F(ValhallaRoute, ACachedRouteAnswersUnderTheNewNameWithoutWaitOrRequest) {
  transport_->answer(200, kReply);
  ASSERT_TRUE(ask(RoutePreference::PreferLocal).ok());
  const auto slept = clock_.slept;
  auto again = ask(RoutePreference::PreferLocal, {"Town park", kPark.point});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->name, "Town park");
  EXPECT_EQ(transport_->exchanges.size(), 1u);
  EXPECT_EQ(clock_.slept, slept);
}

TEST_F(ValhallaRoute, AStoredRouteThatCannotBeRebuiltIsFetchedAgainAndReplaced) {
  // Nothing has been stored yet, so the folder has to be made before the file.
  std::filesystem::create_directories(data_.path());
  // This reads as JSON but has a single point, and a route needs two, so the rebuild refuses it
  // and a request goes out as if nothing were stored.
  vl::testing::spit(
      data_ / kLocalFile,
      R"({"name":"Old","destination":{"lat":52.52,"lon":13.41},"points":[{"lat":52.5,"lon":13.4}],)"
      R"("distances":[0],"maneuvers":[{"at":0,"text":"Go","bearing":0}]})");
  transport_->answer(200, kReply);
  auto route = ask(RoutePreference::PreferLocal);
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(transport_->exchanges.size(), 1u);
  // Main Street occurs only in the reply, so finding it shows that the old file was overwritten.
  EXPECT_NE(stored(kLocalFile).find("Main Street"), std::string::npos);
}

TEST_F(ValhallaRoute, FailuresAreSentencesAndLeaveNoFile) {
  // Latitude 85.5 is above the limit of 85. The check comes first: there is no exchange and not
  // even a data folder.
  auto far = ask(RoutePreference::PreferLocal, kPark, Point{85.5, 13.4});
  ASSERT_FALSE(far.ok());
  EXPECT_EQ(far.error(), "Invalid route endpoints");
  EXPECT_TRUE(transport_->exchanges.empty());
  EXPECT_FALSE(std::filesystem::exists(data_.path()));

  // Taken from HttpFailure itself, so the test fixes the sentence around the failure and not its
  // wording. The server's explanation in the body is not passed on.
  const std::string status_400 = vl::HttpFailure{vl::HttpFailureKind::Status, 400, {}}.description();
  transport_->answer(400, R"({"error":"No suitable edges near location"})");
  auto refused = ask(RoutePreference::PreferLocal);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Driving route with Prefer smaller roads unavailable: " + status_400);
  transport_->answer(400, "");
  EXPECT_EQ(ask(RoutePreference::AvoidMotorways).error(),
            "Driving route with Avoid motorways unavailable: " + status_400);

  // A reply that is not a route: the reader's own words, for driving.
  transport_->answer(200, "<html>");
  auto unreadable = ask(RoutePreference::PreferLocal);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().find("Driving route with"), std::string::npos) << unreadable.error();
  transport_->answer(200, R"({"code":"Ok","routes":[]})");
  EXPECT_EQ(ask(RoutePreference::PreferLocal).error(), "No driving route returned");
  // A file left here would be tried in place of a request the next time.
  EXPECT_FALSE(exists(kLocalFile));
}

TEST_F(ValhallaRoute, ARouteThatCannotBeCachedIsStillReturned) {
  // The data folder lies under a plain file, so it can never be created.
  std::filesystem::create_directories(data_.path().parent_path());
  vl::testing::spit(data_.path().parent_path() / "plain", "x");
  set_env("VANTERLOOK_DATA", (data_.path().parent_path() / "plain" / "data").string());
  transport_->answer(200, kReply);
  auto route = ask(RoutePreference::PreferLocal);
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_FALSE(route->points.empty());
  // The failed storing is reported in not_kept and not as the result's error. Only the start is
  // compared, because the system's own words differ by platform.
  EXPECT_EQ(
      context_.not_kept.rfind("The route is not kept for offline use: a file stands where the data folder "
                              "should be. The system said: ",
                              0),
      0u)
      << context_.not_kept;
}

}  // namespace
