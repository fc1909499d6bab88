/*
 * Checks the place search from text to answer. search_places first tries to read the query as
 * coordinates, then looks in a cache file chosen by the area asked from, and only then asks the
 * Photon service, filters its features and stores the result. The helpers for coordinates, cache
 * keys, house numbers and features are tested alone; the suite with a local service host checks
 * the whole path. Each fixture has its own data folder and each context its own clock, which lets
 * the tests see whether a request was made, delayed or saved.
 */
#include "search/place_search.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/json_reader.hpp"
#include "search/photon.hpp"
#include "search/search_support.hpp"
#include "support/data_dir.hpp"
#include "support/service_host.hpp"

namespace {

using namespace std::chrono_literals;
using vl::Point;
using vl::SearchResult;
using vl::testing::DataDir;
using vl::testing::feature;
using vl::testing::feature_collection;
using vl::testing::reply;
using vl::testing::ScriptedReply;
using vl::testing::ServiceHost;
using vl::testing::TestContext;

// Reports text that does not parse and goes on with an empty value, so one bad table entry does
// not end the whole test.
vl::json::Value value_of(const std::string& text) {
  auto parsed = vl::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : vl::json::Value{};
}

// The result is named by the query exactly as typed, blanks included. Since nothing has to be
// looked up, there is no request, no wait, no time of a last request and not even a data folder.
TEST(PlaceSearch, CoordinatesAreAnsweredAtOnceInBothModesWithTheQueryAsName) {
  struct Case {
    const char* query;
    Point point;
  };
  // Signs, exponents and a bare leading or trailing point are accepted: "+1.5e1" is 15, ".5" is
  // 0.5 and "1." is 1.
  const Case cases[] = {
      {"47.6, -122.33", {47.6, -122.33}}, {"  47.6,-122.33 ", {47.6, -122.33}}, {"85, 180", {85, 180}},
      {"-85, -180", {-85, -180}},         {"+1.5e1,\xC2\xA0.5", {15, 0.5}},     {"1., -2E-0", {1, -2}},
  };
  for (bool google : {false, true}) {
    for (const Case& c : cases) {
      DataDir data;
      auto t = TestContext::recording(google);
      // The bias differs from each expected point, so an answer that returned it by mistake would
      // show.
      auto results = vl::search_places(t->context, c.query, {1, 2});
      ASSERT_TRUE(results.ok()) << c.query << ": " << results.error();
      ASSERT_EQ(results->size(), 1u) << c.query;
      EXPECT_EQ((*results)[0], (SearchResult{c.query, c.point})) << c.query;
      EXPECT_TRUE(t->recorder->exchanges().empty()) << c.query;
      EXPECT_EQ(t->clock.slept, 0s) << c.query;
      EXPECT_FALSE(t->context.last_request) << c.query;
      EXPECT_FALSE(std::filesystem::exists(data.path())) << c.query << ": the data folder was touched";
    }
  }
}

TEST(PlaceSearch, CoordinatesOutOfRangeAreRefusedInOpenStreetMapModeAndSearchedInGoogleMode) {
  // "1e400" is too large for a double and becomes infinity, so it is refused as out of range like
  // the words for infinity and NaN.
  for (const char* query : {"85.0001, 0", "0, -180.5", "nan, 5", "inf, 0", "-Infinity, 1", "1e400, 0"}) {
    DataDir data;
    auto osm = TestContext::recording(false);
    auto refused = vl::search_places(osm->context, query, {});
    ASSERT_FALSE(refused.ok()) << query;
    EXPECT_EQ(refused.error(), "Use latitude -85 to 85 and longitude -180 to 180.") << query;
    EXPECT_TRUE(osm->recorder->exchanges().empty()) << query;

    auto google = TestContext::recording(true);
    auto searched = vl::search_places(google->context, query, {});
    // This search fails as well, since nothing is set up to answer it. What counts is that the
    // error is not the refusal, so the query got past the coordinate check.
    ASSERT_FALSE(searched.ok()) << query;
    EXPECT_NE(searched.error(), "Use latitude -85 to 85 and longitude -180 to 180.") << query;
  }
}

// The text is split at the first comma and each side must be one number to its end. "47,6, 122,3"
// thus leaves "6, 122,3" on the right, which is none. Ranges are not checked here: infinity and
// NaN are returned, and search_places does the refusing.
TEST(PlaceSearch, OnlyTwoWholeNumbersAroundTheFirstCommaAreCoordinates) {
  for (const char* query : {"1,2,3", "47,6, 122,3", "47.6 -122.3", "47.6N, 122.3W", ", 5", "5,", "1e, 2",
                            "., 2", "0x10, 2", "1 000, 2", "1.2.3, 4", "infinite, 0", "\xEF\xBC\x91, 2"}) {
    EXPECT_FALSE(vl::parse_coordinates(query)) << query;
  }
  // Too small for a double, both become zero, and the second keeps its minus sign. Only signbit
  // can show that, because -0.0 equals 0.0.
  auto tiny = vl::parse_coordinates("1e-400, -1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->lat, 0.0);
  EXPECT_TRUE(std::signbit(tiny->lon));
  // A large exponent alone does not mean overflow: the digits of "0.000e999" are all zero, so the
  // value is zero.
  auto huge = vl::parse_coordinates("-1e400, 0.000e999");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->lat, -INFINITY);
  EXPECT_EQ(huge->lon, 0.0);
  // The literal is split because a hexadecimal escape takes in as many digits as follow it; the 5
  // would otherwise become part of the last byte.
  auto nan = vl::parse_coordinates(
      "NaN,\xE3\x80\x80"
      "5");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(nan->lat));
  EXPECT_EQ(nan->lon, 5.0);
}

// The key decides which queries share a stored answer, so spellings that differ only in case or
// outer space must give the same one. The mapping depends on context for the Greek sigma and may
// lengthen the text, so it cannot be done letter by letter in place.
TEST(PlaceSearch, CacheKeysAreTrimmedOfUnicodeSpaceAndLowerCasedByTheFullMapping) {
  struct Case {
    const char* query;
    const char* key;
  };
  const Case cases[] = {
      {"ZÜRICH ", "zürich"},
      {"\xE3\x80\x80Main Street\xC2\xA0\t\n", "main street"},
      {"ΟΔΟΣ ΑΘΗΝΑΣ", "οδος αθηνας"},              // a sigma that ends a word becomes the final one
      {"Σ ΣΑ", "σ σα"},                            // alone or inside a word it does not
      {"ΚΑΣ.", "κας."},                            // a full stop after the word is no letter
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},     // one capital, two small characters
      {"Straße", "straße"},                        // lower case, not case folding
      {"\xEF\xBB\xBFParis", "\xEF\xBB\xBFparis"},  // a byte-order mark is no white space
  };
  for (const Case& c : cases) EXPECT_EQ(vl::search_cache_key(c.query), c.key) << c.query;
}

// Only the first word is looked at, so "High Street 12" has no house number. Punctuation is
// removed from its ends but not from inside, which keeps "12-14" whole and turns "(12)" and "12,"
// into "12".
TEST(PlaceSearch, TheHouseNumberIsTheFirstWordWithoutThePunctuationAroundIt) {
  struct Case {
    const char* query;
    std::optional<std::string> house;
  };
  const Case cases[] = {
      {"12 High Street", "12"},
      {"12, High Street", "12"},
      {"\xC2\xA0 12a High Street", "12a"},
      {"(12) High Street", "12"},
      {"12-14 Road", "12-14"},
      {"High Street 12", std::nullopt},
      {"\xEF\xBC\x91\xEF\xBC\x92 High", std::nullopt},  // full-width digits are no ASCII digits
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::house_number_of(c.query), c.house) << c.query;
}

// The service gives longitude before latitude and a Point holds latitude first, so [-122.5, 47.25]
// becomes {47.25, -122.5}. A feature without usable coordinates is skipped, while one without
// address parts is kept with an empty name.
TEST(PlaceSearch, FeaturesAreNamedByTheirDistinctAddressPartsOrSkipped) {
  struct Case {
    const char* name;
    // Without a value no house is asked for and the filter is off; otherwise the feature's number
    // must match it exactly, letter case included.
    std::optional<std::string> house;
    std::string feature;
    std::optional<SearchResult> result;
  };
  // The street and the name are equal, and so are the city and the state. Each text is used once,
  // at its first place, which gives "5, Main Street, Springfield, Utopia".
  const std::string full =
      R"({"housenumber":"5","street":"Main Street","name":"Main Street","city":"Springfield","state":"Springfield","country":"Utopia"})";
  const Case cases[] = {
      {"repeated parts once", std::nullopt, feature("[-122.5, 47.25]", full),
       SearchResult{"5, Main Street, Springfield, Utopia", {47.25, -122.5}}},
      {"no parts", std::nullopt, feature("[1, 2]", "{}"), SearchResult{"", {2, 1}}},
      {"no properties", std::nullopt, R"({"geometry":{"coordinates":[1,2]}})", SearchResult{"", {2, 1}}},
      {"parts that are no texts", std::nullopt,
       feature("[1, 2]", R"({"housenumber":7,"street":"A","city":null})"), SearchResult{"A", {2, 1}}},
      {"longitude out of range", std::nullopt, feature("[200, 10]", full), std::nullopt},
      {"latitude out of range", std::nullopt, feature("[10, 85.5]", full), std::nullopt},
      {"one coordinate", std::nullopt, feature("[10]", full), std::nullopt},
      {"coordinates as texts", std::nullopt, feature(R"(["1", "2"])", full), std::nullopt},
      {"no geometry", std::nullopt, R"({"properties":{"name":"X"}})", std::nullopt},
      {"the wanted house number", "5", feature("[1, 2]", full),
       SearchResult{"5, Main Street, Springfield, Utopia", {2, 1}}},
      {"another house number", "5a", feature("[1, 2]", full), std::nullopt},
      {"letter case counts", "5A", feature("[1, 2]", R"({"housenumber":"5a"})"), std::nullopt},
      {"no house number", "5", feature("[1, 2]", R"({"street":"Main Street"})"), std::nullopt},
      {"parts without their control characters", std::nullopt,
       feature("[1, 2]",
               R"({"street":"Main\nStreet","name":"Main\u001b[1mStreet","city":"Spring\u0085field"})"),
       SearchResult{"Main Street, Main [1mStreet, Spring field", {2, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::parse_photon_feature(c.house, value_of(c.feature)), c.result) << c.name;
  }
}

// One host for the suite (under Wine each start is a process); each test
// asks its own path through VANTERLOOK_PHOTON_URL.
class PhotonSearchTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The host answers by path, so each kind of answer
  // has a path of its own and tests can choose one without changing the host.
  static void SetUpTestSuite() {
    // Two houses of one street, with the wanted number second, so that taking the first feature
    // would give the wrong house.
    const std::string high_street = feature_collection({
        feature("[-0.1, 51.5]", R"({"housenumber":"14","street":"High Street","city":"Town"})"),
        feature("[-0.2, 51.6]", R"({"housenumber":"12","street":"High Street","city":"Town"})"),
    });
    host_ = ServiceHost::start(
                {
                    {"/order/api/", reply(200, feature_collection({
                                                   feature("[2, 1]", R"({"name":"B"})"),
                                                   feature("[300, 1]", R"({"name":"skipped"})"),
                                                   feature("[4, 3]", R"({"name":"A"})"),
                                               }))},
                    {"/zurich/api/",
                     reply(200, feature_collection({feature("[8.54, 47.37]", R"({"name":"Zürich"})")}))},
                    {"/house/api/", reply(200, high_street)},
                    {"/empty/api/", reply(200, feature_collection({}))},
                    {"/unusable/api/", reply(200, feature_collection({feature("[200, 10]", "{}")}))},
                    {"/status/api/", reply(500, R"({"features":[]})")},
                    {"/text/api/", reply(200, "<html>busy</html>")},
                    {"/array/api/", reply(200, "[]")},
                    {"/nofeatures/api/", reply(200, R"({"type":"FeatureCollection"})")},
                    {"/objectfeatures/api/", reply(200, R"({"features":{}})")},
                })
                .release();
  }
  // The host was released from its owner into a plain static pointer, so it has to be deleted here
  // by hand.
  static void TearDownTestSuite() { delete host_; }

  // The variable keeps its value after a test ends, so each test sets the address before its first
  // search.
  static void use(const std::string& path) {
    vl::testing::set_env(vl::kPhotonUrlVariable, host_->base_url() + path);
  }
  // Counts from the start of the host, earlier tests included. This is why some tests take a count
  // beforehand and compare only the difference.
  static std::size_t requests_to(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : host_->requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  static ServiceHost* host_;
  // Made anew for each test along with the fixture, so no test finds the stored answers of
  // another.
  DataDir data_;
};

ServiceHost* PhotonSearchTest::host_ = nullptr;

// The service gets the query as typed, with its blanks as plus signs and the ampersand escaped,
// while the cache key is trimmed and in lower case. The results keep the service's order, B before
// A, and the feature with longitude 300 is left out.
TEST_F(PhotonSearchTest, AMissAsksPhotonWithTheQueryAsTypedAndKeepsTheGeocodersOrderInTheCache) {
  use("/order/api/");
  TestContext t;
  auto results = vl::search_places(t.context, "  Main & Co ", {10, 20});
  ASSERT_TRUE(results.ok()) << results.error();
  const std::vector<SearchResult> expected = {{"B", {1, 2}}, {"A", {3, 4}}};
  EXPECT_EQ(*results, expected);

  std::vector<vl::testing::RecordedRequest> sent;
  // The host records the requests of the whole suite, so those for other paths are filtered out.
  for (const auto& r : host_->requests())
    if (r.path == "/order/api/") sent.push_back(r);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].target, "/order/api/?q=++Main+%26+Co+&lat=10&lon=20&limit=50");
  EXPECT_EQ(sent[0].header("User-Agent"), vl::kUserAgent);
  EXPECT_TRUE(t.context.last_request) << "the request was not paced";
  EXPECT_EQ(
      vl::testing::slurp(data_ / "searches/10.00_20.00.json"),
      R"({"main & co":{"kept":1800000000,"results":[{"name":"B","point":{"lat":1.0,"lon":2.0}},{"name":"A","point":{"lat":3.0,"lon":4.0}}]}})");
  EXPECT_TRUE(t.context.not_kept.empty());
}

// "ZÜRICH " and the spaced "zürich" have the same cache key, so the second search is answered from
// the file: still one request, the same time of the last request, and no wait.
TEST_F(PhotonSearchTest, ARepeatedQueryWithOtherCaseAndSpacingIsServedFromTheFileWithoutPacing) {
  use("/zurich/api/");
  TestContext t;
  auto first = vl::search_places(t.context, "ZÜRICH ", {});
  ASSERT_TRUE(first.ok()) << first.error();
  auto stamp = t.context.last_request;
  auto second = vl::search_places(t.context, "\xE3\x80\x80zürich", {});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(requests_to("/zurich/api/"), 1u);
  EXPECT_EQ(t.context.last_request, stamp);
  EXPECT_EQ(t.clock.slept, 0s);

  // Another miss right after is paced behind the first request.
  use("/empty/api/");
  ASSERT_TRUE(vl::search_places(t.context, "nowhere", {}).ok());
  // The two seconds are counted by the test's clock. The cached search in between neither used nor
  // renewed the pause.
  EXPECT_EQ(t.clock.slept, 2s);
}

// The service returns numbers 14 and 12; the first word "12," loses its comma, becomes the filter
// and leaves one house.
TEST_F(PhotonSearchTest, TheHouseNumberFilterFindsTheHouseOfAnAddressWrittenWithAComma) {
  use("/house/api/");
  TestContext t;
  auto results = vl::search_places(t.context, "12, High Street", {});
  ASSERT_TRUE(results.ok()) << results.error();
  const std::vector<SearchResult> expected = {{"12, High Street, Town", {51.6, -0.2}}};
  EXPECT_EQ(*results, expected);
}

// An answer that is empty by itself is worth keeping, since asking again would bring the same. If
// the service did return places and only the house number removed them, nothing is kept, and the
// query is asked again next time.
TEST_F(PhotonSearchTest, AnEmptyAnswerIsKeptUnlessOnlyTheHouseNumberEmptiedIt) {
  struct Case {
    const char* path;
    const char* query;
    bool kept;
  };
  const Case cases[] = {
      {"/empty/api/", "Atlantis", true},
      {"/unusable/api/", "Lemuria", true},
      {"/house/api/", "7 High Street", false},
  };
  for (const Case& c : cases) {
    // Each case gets an empty folder of its own; the fixture's folder would serve the whole loop.
    DataDir data;
    use(c.path);
    TestContext t;
    std::size_t before = requests_to(c.path);
    // The second round shows whether the first answer was kept: one request in total if it was,
    // two if it was not.
    for (int i = 0; i < 2; ++i) {
      auto results = vl::search_places(t.context, c.query, {});
      ASSERT_TRUE(results.ok()) << c.query << ": " << results.error();
      EXPECT_TRUE(results->empty()) << c.query;
    }
    EXPECT_EQ(requests_to(c.path) - before, c.kept ? 1u : 2u) << c.query;
  }
}

// A failure of the connection, the status or the text is spoken with the name of the search in
// front. Valid JSON of the wrong shape has its own sentence: an array, an object without features,
// or features that are no array.
TEST_F(PhotonSearchTest, FailuresAreSpokenAndNothingIsCached) {
  struct Case {
    std::string url;
    std::string prefix;  // the whole text when `whole`
    bool whole;
  };
  const Case cases[] = {
      {"http://127.0.0.1:1/api/", "Place search failed: ", false},
      {host_->base_url() + "/status/api/", "Place search failed: the service answered with status 500", true},
      {host_->base_url() + "/text/api/", "Place search failed: ", false},
      {"", "Place search failed: the service address is not an http or https address", true},
      {host_->base_url() + "/array/api/", "Invalid search response", true},
      {host_->base_url() + "/nofeatures/api/", "Invalid search response", true},
      {host_->base_url() + "/objectfeatures/api/", "Invalid search response", true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    if (c.url.empty()) continue;  // the CRT cannot hold an empty variable
#endif
    vl::testing::set_env(vl::kPhotonUrlVariable, c.url);
    TestContext t;
    auto results = vl::search_places(t.context, "Springfield", {});
    ASSERT_FALSE(results.ok()) << c.url;
    if (c.whole) {
      EXPECT_EQ(results.error(), c.prefix) << c.url;
    } else {
      // rfind with position 0 can only match at the start, so this asks whether the error begins
      // with the prefix. The rest depends on the system and is only required to exist.
      EXPECT_EQ(results.error().rfind(c.prefix, 0), 0u) << results.error();
      EXPECT_GT(results.error().size(), c.prefix.size()) << c.url;
    }
    // The spoken text must not read out the address of the service, even where the connection
    // itself failed.
    EXPECT_EQ(results.error().find("127.0.0.1"), std::string::npos) << results.error();
    // Not even the folder may appear, so a later search cannot mistake a failure for a stored
    // answer.
    EXPECT_FALSE(std::filesystem::exists(data_ / "searches")) << c.url;
  }
}

TEST_F(PhotonSearchTest, AnUnreadableCacheCountsAsEmptyAndIsReplacedByTheNewAnswer) {
  std::filesystem::create_directories(data_ / "searches");
  // The text after the closing brace makes the whole file invalid. Its entry is therefore not
  // rescued, and the new file holds the fresh answer alone.
  vl::testing::spit(data_ / "searches/0.00_0.00.json", R"({"stale":{"kept":1,"results":[]}} trailing)");
  use("/empty/api/");
  TestContext t;
  ASSERT_TRUE(vl::search_places(t.context, "Fresh", {}).ok());
  EXPECT_EQ(vl::testing::slurp(data_ / "searches/0.00_0.00.json"),
            R"({"fresh":{"kept":1800000000,"results":[]}})");
}

TEST_F(PhotonSearchTest, AnAnswerThatCannotBeKeptIsReturnedAndSaidNotKept) {
  // A folder with the name of the cache file makes writing fail on each platform, without changing
  // permissions.
  std::filesystem::create_directories(data_ / "searches/0.00_0.00.json");
  use("/zurich/api/");
  TestContext t;
  auto results = vl::search_places(t.context, "Zürich", {});
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_EQ(results->size(), 1u);
  const std::string start =
      "The search is not kept for offline use: a folder stands where the file should be.";
  // Compares only the beginning, so further detail may follow it; the sentence must still end with
  // a full stop.
  EXPECT_EQ(t.context.not_kept.substr(0, start.size()), start) << t.context.not_kept;
  EXPECT_TRUE(t.context.not_kept.ends_with(".")) << t.context.not_kept;
}

// Answers are kept in one file for each cell of 0.05 degrees, named by the south-west corner.
// 47.371 and 47.3749 both fall to 47.35 and share an answer, while 47.401 starts the next cell.
// South and west round down as well: -33.01 belongs to -33.05, not to -33.00.
TEST_F(PhotonSearchTest, AnAnswerIsKeptForTheCellItWasAskedFromAndTheOldFileIsNotUsed) {
  std::filesystem::create_directories(data_.path());
  // A file of an older version: its answers are asked again.
  vl::testing::spit(data_ / "searches_v2.json",
                    R"({"zürich":[{"name":"Old","point":{"lat":1,"lon":2}}],)"
                    R"("zürich @47.35,8.50":[{"name":"Old","point":{"lat":1,"lon":2}}]})");
  use("/zurich/api/");
  // One context and one folder serve all the cases, so each row builds on the answers kept before
  // it and the order of the table matters.
  TestContext t;
  struct Case {
    const char* where;
    Point bias;
    std::size_t asked;  // requests so far
  };
  const Case cases[] = {
      {"the old entry is not taken", {47.371, 8.541}, 1},
      {"the same cell, a street away", {47.3749, 8.5449}, 1},
      {"the next cell north", {47.401, 8.541}, 2},
      {"another town", {52.52, 13.40}, 3},
      {"south of the equator and west of Greenwich", {-33.01, -70.01}, 4},
  };
  // Other tests have asked this path too, so only the requests from here on are counted.
  const std::size_t before = requests_to("/zurich/api/");
  for (const Case& c : cases) {
    auto results = vl::search_places(t.context, "Zürich", c.bias);
    ASSERT_TRUE(results.ok()) << c.where << ": " << results.error();
    ASSERT_EQ(results->size(), 1u) << c.where;
    EXPECT_EQ((*results)[0].name, "Zürich") << c.where;
    EXPECT_EQ(requests_to("/zurich/api/") - before, c.asked) << c.where;
  }
  // The file in the old format is removed and not just ignored.
  EXPECT_FALSE(std::filesystem::exists(data_ / "searches_v2.json"));
  for (const char* cell : {"47.35_8.50", "47.40_8.50", "52.50_13.40", "-33.05_-70.05"}) {
    const std::string file = vl::testing::slurp(data_ / ("searches/" + std::string(cell) + ".json"));
    // Each cell's file starts with its own entry for the same key, which shows that the cell is in
    // the file's name and no longer in the key.
    EXPECT_EQ(file.rfind(R"({"zürich":{"kept":1800000000,"results":[{"name":"Zürich",)", 0), 0u)
        << cell << ": " << file;
  }
}

}  // namespace
