/*
 * Checks the lookup that turns a position into a postal address through a Photon server, from its
 * pure steps up to whole runs over HTTP. The first tests feed the URL builder, the number
 * formatter and the reply parser with tables of cases. The next ones run the lookup with a
 * recording context, which shows whether a request went out and with what URL and timeout. The
 * fixture's tests ask a local host with scripted replies, then compare the address, the request
 * log and the cache file. That host and its log last for the whole suite, while each test gets a
 * data folder of its own.
 */
#include "search/reverse_lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/json_reader.hpp"
#include "data/store.hpp"
#include "search/photon.hpp"
#include "search/search_support.hpp"
#include "support/data_dir.hpp"
#include "support/not_kept.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::AddressContext;
using vl::Point;
using vl::testing::DataDir;
using vl::testing::feature;
using vl::testing::feature_collection;
using vl::testing::reply;
using vl::testing::ScriptedReply;
using vl::testing::ServiceHost;
using vl::testing::TestContext;

// Fills the aggregate by position, so the arguments must stay in the order of its fields. A
// missing point is nullopt, which the cache file shows as null.
AddressContext address(std::string house, std::string street, std::string city, std::string state,
                       std::string country, std::optional<Point> point) {
  return {std::move(house), std::move(street), std::move(city), std::move(state), std::move(country), point};
}

TEST(ReverseLookup, TheReverseAddressIsTheSearchBaseWithoutItsApiEnding) {
  struct Case {
    const char* base;
    const char* url;
  };
  // Trailing slashes go first, then a single lower-case "/api", then "/reverse" is added. So
  // "/api//" shrinks to "/api" and then to nothing, while "/api/api/" keeps its first "/api" and
  // "/API/" stays whole.
  const Case cases[] = {
      {"https://geo.example/api/", "https://geo.example/reverse"},
      {"https://geo.example/api", "https://geo.example/reverse"},
      {"https://geo.example/api//", "https://geo.example/reverse"},
      {"https://geo.example/", "https://geo.example/reverse"},
      {"https://geo.example/API/", "https://geo.example/API/reverse"},
      {"https://geo.example/api/api/", "https://geo.example/api/reverse"},
      {"https://geo.example/photon/api/", "https://geo.example/photon/reverse"},
      {"", "/reverse"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::photon_reverse_url(c.base), c.url) << c.base;
}

TEST(ReverseLookup, CoordinatesAreSentInTheShortestPlainDecimalForm) {
  struct Case {
    double value;
    const char* text;
  };
  // The text must read back as the same double without an exponent: 1e-7 is written out with its
  // zeros, and 0.1 + 0.2 needs all 17 digits because it is not the double 0.3. Whole numbers carry
  // no ".0".
  const Case cases[] = {
      {47.0, "47"},
      {47.6, "47.6"},
      {-122.33, "-122.33"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-180, "-180"},
      {0.0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::plain_decimal(c.value), c.text) << c.text;
}

TEST(ReverseLookup, TheAddressIsTheFirstNearbyFeatureWithHouseAndStreet) {
  // At latitude 47, 0.00027 degrees north are 30 m and 0.000405 degrees 45 m.
  const std::string near_house = R"({"housenumber":"3","street":"Elm Road"})";
  struct Case {
    const char* name;
    std::vector<std::string> features;
    AddressContext expected;
  };
  // Features give longitude first, so "[8, 47.00027]" becomes Point{47.00027, 8}. House, street
  // and point come together from one feature, but city, state and country are each filled by the
  // first feature that has them, even one that is too far away. In the second case BE and CH come
  // from the feature at 45 m, Bern from the one at 30 m, and ZH comes too late.
  const Case cases[] = {
      {"a house number without street is passed over",
       {feature("[8, 47.0001]", R"({"housenumber":"1","city":"Bern"})"),
        feature("[8, 47.00027]", near_house)},
       address("3", "Elm Road", "Bern", "", "", Point{47.00027, 8})},
      {"a house 45 m away is too far; the places come from the first that has them",
       {feature("[8, 47.000405]", R"({"housenumber":"9","street":"Far Lane","state":"BE","country":"CH"})"),
        feature("[8, 47.00027]", R"({"housenumber":"3","street":"Elm Road","state":"ZH","city":"Bern"})")},
       address("3", "Elm Road", "Bern", "BE", "CH", Point{47.00027, 8})},
      {"the first address stays even when a later one is nearer",
       {feature("[8, 47.00027]", near_house),
        feature("[8, 47]", R"({"housenumber":"1","street":"Oak Road"})")},
       address("3", "Elm Road", "", "", "", Point{47.00027, 8})},
      {"integer coordinates are numbers",
       {feature("[8, 47]", near_house)},
       address("3", "Elm Road", "", "", "", Point{47, 8})},
      {"an invalid position gives no address but its places",
       {feature("[8, 86]", R"({"housenumber":"3","street":"Elm Road","city":"North","country":"Pole"})")},
       address("", "", "North", "", "Pole", std::nullopt)},
      {"properties that are no texts, features that are no objects",
       {"17", R"({"properties":"x"})",
        feature("[8, 47]", R"({"housenumber":3,"street":"Elm Road","city":[]})")},
       address("", "", "", "", "", std::nullopt)},
      {"no features", {}, address("", "", "", "", "", std::nullopt)},
      {"texts without their control characters",
       {feature("[8, 47]", R"({"housenumber":"3\t","street":"Elm\r\nRoad","city":"Bern\u001b[0m"})")},
       address("3 ", "Elm Road", "Bern [0m", "", "", Point{47, 8})},
  };
  for (const Case& c : cases) {
    auto reply_value = vl::json::parse(feature_collection(c.features));
    ASSERT_TRUE(reply_value.ok()) << c.name;
    // The reply is measured from 47, 8, the position the distances in the table are worked out
    // for.
    auto result = vl::address_from_photon_reply(*reply_value, 47, 8);
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.name;
  }
}

// The position is checked before the mode matters, so both modes give the same text and leave no
// trace: no exchange, no request time and not even the data folder.
TEST(ReverseLookup, APositionThatIsNoPointFailsBeforeAnyRequestOrFile) {
  for (bool google : {false, true}) {
    // NAN needs its own case because each ordered comparison with it is false, so a test for
    // "below the minimum or above the maximum" would let it through.
    for (Point p : {Point{NAN, 8}, Point{85.5, 8}, Point{47, 180.25}, Point{INFINITY, 0}}) {
      DataDir data;
      auto t = TestContext::recording(google);
      auto result = vl::reverse_lookup(t->context, p.lat, p.lon);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "The address cannot be looked up: the position is not valid.");
      EXPECT_TRUE(t->recorder->exchanges().empty());
      EXPECT_FALSE(t->context.last_request);
      EXPECT_FALSE(std::filesystem::exists(data.path()));
    }
  }
}

TEST(ReverseLookup, GoogleModeNeverReadsTheCacheFiles) {
  DataDir data;
  std::filesystem::create_directories(data.path());
  // The file has the name and the form that Photon mode writes for 47, 8. It has to be a valid
  // entry, since a lookup that read it would then succeed and the expected failure below would
  // show it.
  vl::testing::spit(
      data / "reverse_v1_47.00000_8.00000.json",
      R"({"house":"3","street":"Elm Road","city":"","state":"","country":"","address_point":null})");
  auto t = TestContext::recording(true);
  EXPECT_FALSE(vl::reverse_lookup(t->context, 47, 8).ok());
  EXPECT_FALSE(t->context.last_request);
}

TEST(ReverseLookup, TheRequestWaitsAtMostFifteenSeconds) {
  DataDir data;
  vl::testing::set_env(vl::kPhotonUrlVariable, "https://geo.example/api/");
  // One empty collection is scripted as the reply, enough for the lookup to succeed, so the
  // exchange can be examined afterwards.
  auto t = TestContext::recording(false, vl::HttpResponse{200, {}, feature_collection({})});
  ASSERT_TRUE(vl::reverse_lookup(t->context, 47.5, -8).ok());
  auto sent = t->recorder->exchanges();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].url, "https://geo.example/reverse?lat=47.5&lon=-8&radius=0.2&limit=20");
  EXPECT_EQ(sent[0].timeout, 15s);
}

// Runs the lookup against a real local server. Each path stands for one kind of reply, and a test
// picks it through the base address it sets.
class PhotonReverseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The raw pointer takes ownership from the smart pointer, because the host has to outlive the
    // single tests; TearDownTestSuite deletes it.
    host_ =
        ServiceHost::start(
            {
                {"/one/reverse",
                 reply(
                     200,
                     feature_collection({feature(
                         "[-122.33, 47.6]",
                         R"({"housenumber":"12","street":"Pike St","city":"Seattle","state":"WA","country":"USA"})")}))},
                {"/none/reverse", reply(200, feature_collection({}))},
                {"/status/reverse", reply(500, feature_collection({}))},
                {"/text/reverse", reply(200, "busy")},
                {"/array/reverse", reply(200, R"([{"features":[]}])")},
                {"/object/reverse", reply(200, R"({"features":{"0":1}})")},
            })
            .release();
  }
  static void TearDownTestSuite() { delete host_; }

  static void use(const std::string& base) {
    vl::testing::set_env(vl::kPhotonUrlVariable, host_->base_url() + base);
  }
  // Picks the requests for one path out of the log of the whole suite. The path is compared
  // without its query, which is found in the request's target.
  static std::vector<vl::testing::RecordedRequest> requests_to(const std::string& path) {
    std::vector<vl::testing::RecordedRequest> out;
    for (const auto& r : host_->requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  static ServiceHost* host_;
  DataDir data_;
};

ServiceHost* PhotonReverseTest::host_ = nullptr;

// The file name holds the position rounded to five decimals, while the request and the stored
// point keep the exact numbers.
TEST_F(PhotonReverseTest, AnAnswerIsCachedPerRoundedPositionAndServedFromThereWithoutWaiting) {
  use("/one/api/");
  TestContext t;
  auto first = vl::reverse_lookup(t.context, 47.6, -122.33);
  ASSERT_TRUE(first.ok()) << first.error();
  const AddressContext expected = address("12", "Pike St", "Seattle", "WA", "USA", Point{47.6, -122.33});
  EXPECT_EQ(*first, expected);
  auto sent = requests_to("/one/reverse");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/one/reverse?lat=47.6&lon=-122.33&radius=0.2&limit=20");
  EXPECT_EQ(
      vl::testing::slurp(data_ / "reverse_v1_47.60000_-122.33000.json"),
      R"({"house":"12","street":"Pike St","city":"Seattle","state":"WA","country":"USA","address_point":{"lat":47.6,"lon":-122.33}})");

  auto stamp = t.context.last_request;
  // 47.600001 and -122.330003 round to 47.60000 and -122.33000, the name of the file just written.
  // The answer therefore comes from disk: the request count and the request time stay as they
  // were, and the clock never sleeps.
  auto second = vl::reverse_lookup(t.context, 47.600001, -122.330003);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, expected);
  EXPECT_EQ(requests_to("/one/reverse").size(), 1u);
  EXPECT_EQ(t.context.last_request, stamp);
  EXPECT_EQ(t.clock.slept, 0s);
}

// The answer is given all the same; the user hears once in the run that
// addresses are not kept.
TEST_F(PhotonReverseTest, AnAnswerThatCannotBeKeptIsToldOnce) {
  use("/one/api/");
  // Notices outlive a single context, so one left by an earlier test would otherwise count as
  // already told.
  vl::forget_not_kept_notices();
  // Folders with the names of the two cache files make both writes fail. The inner folder keeps
  // them from being empty, so a plain remove cannot clear the way.
  for (const char* file : {"reverse_v1_47.60000_-122.33000.json", "reverse_v1_47.70000_-122.33000.json"})
    std::filesystem::create_directories(data_.path() / file / "inside");
  TestContext t;
  ASSERT_TRUE(vl::reverse_lookup(t.context, 47.6, -122.33).ok());
  EXPECT_TRUE(
      vl::testing::told_once("The address is not kept for offline use: a folder stands where the "
                             "file should be. The system said: "));
  // Another position means another file that cannot be written, yet no second notice appears: the
  // limit holds for the run and not for each file.
  ASSERT_TRUE(vl::reverse_lookup(t.context, 47.7, -122.33).ok());
  EXPECT_TRUE(vl::take_not_kept_notices().empty());
}

TEST_F(PhotonReverseTest, AnEmptyAnswerIsCachedForGood) {
  use("/none/api");
  TestContext t;
  // The first round asks the server and writes the file; the second must be answered from it,
  // although it holds no address at all.
  for (int i = 0; i < 2; ++i) {
    auto result = vl::reverse_lookup(t.context, 10, 20);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, AddressContext{});
  }
  // This counts the requests of the whole suite so far, so a test that also asks /none/reverse has
  // to run later.
  EXPECT_EQ(requests_to("/none/reverse").size(), 1u);
  EXPECT_EQ(vl::testing::slurp(data_ / "reverse_v1_10.00000_20.00000.json"),
            R"({"house":"","street":"","city":"","state":"","country":"","address_point":null})");
}

TEST_F(PhotonReverseTest, AnUnreadableCacheFileIsAskedAgainAndReplaced) {
  std::filesystem::create_directories(data_.path());
  // Three ways to be unreadable: no JSON, an object that lacks fields, and an array of seven
  // entries where the record has six fields.
  for (const char* stale : {"not json", R"({"house":"1"})", R"(["a","b","c","d","e",null,1])"}) {
    vl::testing::spit(data_ / "reverse_v1_10.00000_20.00000.json", stale);
    use("/none/api/");
    TestContext t;
    // Earlier tests and rounds have already asked this path, so only the growth by one is
    // compared.
    std::size_t before = requests_to("/none/reverse").size();
    auto result = vl::reverse_lookup(t.context, 10, 20);
    ASSERT_TRUE(result.ok()) << stale << ": " << result.error();
    EXPECT_EQ(requests_to("/none/reverse").size(), before + 1) << stale;
    EXPECT_EQ(vl::testing::slurp(data_ / "reverse_v1_10.00000_20.00000.json"),
              R"({"house":"","street":"","city":"","state":"","country":"","address_point":null})");
  }
}

// Each failure has to reach the caller as a readable text and leave no cache file, so that the
// next lookup asks again.
TEST_F(PhotonReverseTest, FailuresAreSpokenAndNeverCached) {
  struct Case {
    std::string base;
    std::string text;  // a prefix when `whole` is false
    bool whole;
  };
  // A server that cannot be reached, a status other than 200 and a body that is no JSON count as
  // unavailable; valid JSON of the wrong shape is an invalid response. The 500 reply carries a
  // well-formed collection, which shows that the status decides before the body is read.
  const Case cases[] = {
      {"http://127.0.0.1:1/api/", "Address lookup unavailable: ", false},
      {host_->base_url() + "/status/api/", "Address lookup unavailable: the service answered with status 500",
       true},
      {host_->base_url() + "/text/api/", "Address lookup unavailable: ", false},
      {"", "Address lookup unavailable: the service address is not an http or https address", true},
      {host_->base_url() + "/array/api/", "Invalid address lookup response", true},
      {host_->base_url() + "/object/api/", "Invalid address lookup response", true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.base.empty()) continue;  // the CRT cannot hold an empty variable
#endif
    vl::testing::set_env(vl::kPhotonUrlVariable, c.base);
    TestContext t;
    auto result = vl::reverse_lookup(t.context, 10, 20);
    ASSERT_FALSE(result.ok()) << c.base;
    if (c.whole) {
      EXPECT_EQ(result.error(), c.text) << c.base;
    } else {
      // rfind from position 0 tests for a prefix, and the greater size demands that some cause
      // follows it, whose wording depends on the system or the parser.
      EXPECT_EQ(result.error().rfind(c.text, 0), 0u) << result.error();
      EXPECT_GT(result.error().size(), c.text.size()) << c.base;
    }
    // The text is meant for users, so the server's address must not appear in it, even when the
    // connection itself failed.
    EXPECT_EQ(result.error().find("127.0.0.1"), std::string::npos) << result.error();
    EXPECT_FALSE(std::filesystem::exists(data_ / "reverse_v1_10.00000_20.00000.json")) << c.base;
  }
}

}  // namespace
