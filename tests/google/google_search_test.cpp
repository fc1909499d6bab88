/*
 * Runs place searches in Google mode against scripted replies, then compares both the results and
 * the requests that were recorded. A query that starts with a digit goes to geocoding; the others
 * go to Places text search, which is asked again with a larger radius while too few places are
 * found. The queue repeats its last answer, so a test that scripts one reply may see several
 * requests, and the count of sent requests shows how far the search widened. Replies have to be
 * queued before the search runs, because an empty queue answers with a connection failure.
 */
#include "google/google_search.hpp"

#include <gtest/gtest.h>

#include "common/json_writer.hpp"
#include "google/google_key.hpp"
#include "google_support.hpp"
#include "search/place_search.hpp"

namespace {

using vl::SearchResult;
using vl::testing::google_place;
using vl::testing::GoogleContext;
using vl::testing::header_of;
using vl::testing::kTestGoogleKey;
using vl::testing::places_reply;

const vl::Point kBias{47.6, -122.33};

// A place `metres` north of the bias point.
std::string north(const std::string& name, double metres) {
  // One degree of latitude is about 111195 m, so 1000 m north adds roughly 0.009 degrees. The
  // longitude stays that of the bias point, which leaves distance to depend on latitude alone. The
  // id is empty and the name doubles as the address, so two calls with the same arguments give
  // identical places.
  return google_place("", name, kBias.lat + metres / 111195.0, kBias.lon, "", name);
}

std::vector<std::string> names(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const SearchResult& r : results) out.push_back(r.name);
  return out;
}

std::string text_body(double radius, const std::string& query) {
  // Bodies are compared as text, so key order and number format count. The query is pasted in as
  // it stands: a caller must pass it already escaped for JSON.
  return R"({"locationBias":{"circle":{"center":{"latitude":47.6,"longitude":-122.33},"radius":)" +
         vl::json::to_string(vl::json::Value(radius)) + R"(}},"pageSize":20,"textQuery":")" + query + R"("})";
}

TEST(GooglePlaceSearch, AQueryStartingWithADigitIsAnAddressForGeocoding) {
  // Leading blanks, the UTF-8 no-break space among them, must not hide the digit. That literal is
  // split because a hex escape swallows the hex digits that follow it, and the 9 would become part
  // of \xA0.
  for (const char* query : {"10 Downing Street", " 10 Downing Street", "85.0001, 0",
                            "\xC2\xA0"
                            "9 Elm"}) {
    GoogleContext g;
    g.then_json(R"({"status":"OK","results":[{"formatted_address":"10 Downing St, London",)"
                R"("geometry":{"location":{"lat":51.5034,"lng":-0.1276}}}]})");
    auto results = vl::search_places(g.context, query, kBias);
    ASSERT_TRUE(results.ok()) << query << ": " << results.error();
    EXPECT_EQ(*results, (std::vector<SearchResult>{{"10 Downing St, London", {51.5034, -0.1276}}})) << query;
    ASSERT_EQ(g.sent().size(), 1u);
    const vl::HttpExchange sent = g.sent()[0];
    EXPECT_EQ(sent.method, vl::HttpMethod::Get);
    // form_encode yields "a=" and the encoded query; substr(2) cuts those two characters off.
    EXPECT_EQ(sent.url, "https://geocoding.test/maps/api/geocode/json?address=" +
                            vl::form_encode({{"a", query}}).substr(2) + "&key=" + kTestGoogleKey)
        << "the query as typed";
    EXPECT_EQ(header_of(sent, "X-Goog-Api-Key"), "");
  }
  GoogleContext g;
  g.then_json(places_reply({}));
  ASSERT_TRUE(vl::search_places(g.context, "Ten Downing Street", kBias).ok());
  // The single empty reply is given again for each radius, so four requests mean the search tried
  // all its radii before returning nothing.
  ASSERT_EQ(g.sent().size(), 4u);
  EXPECT_EQ(g.sent()[0].url, "https://places.test/v1/places:searchText");
}

TEST(GooglePlaceSearch, AnAddressSearchKeepsGooglesOrderOfTheFirstTwentyResults) {
  std::string results;
  for (int i = 0; i < 22; ++i) {
    results += (i ? "," : "") + std::string(R"({"formatted_address":"R)") + std::to_string(i) +
               R"(","geometry":{"location":{"lat":)" + std::to_string(10 - i) + R"(,"lng":0}}})";
  }
  results += R"(,{"formatted_address":"R22"})";
  GoogleContext g;
  // The entry with an empty geometry comes first and uses up one of the twenty places examined.
  // That leaves 20 - 1 = 19 results, R0 to R18; R19 to R22 are past the limit.
  g.then_json(R"({"status":"OK","results":[{"geometry":{}},)" + results + "]}");
  auto found = vl::google_place_search(g.context, "1 Main", kBias);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 19u) << "the first twenty examined, one unusable";
  EXPECT_EQ((*found)[0].name, "R0");
  EXPECT_EQ((*found)[18].name, "R18");

  // An OK status whose results are absent or not an array is an error, not an empty list.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"status":"OK"})", "Invalid Google address response"},
      {R"({"status":"OK","results":{}})", "Invalid Google address response"},
      {R"({"status":"INVALID_REQUEST"})",
       "Google Geocoding returned INVALID_REQUEST: check that Geocoding API is enabled for this key"},
  };
  for (const auto& [reply, text] : failures) {
    GoogleContext f;
    f.then_json(reply);
    auto result = vl::google_place_search(f.context, "1 Main", kBias);
    ASSERT_FALSE(result.ok()) << reply;
    EXPECT_EQ(result.error(), text);
  }
  // A GoogleContext sets the key variable when built and unsets it when destroyed. The contexts of
  // the loop have removed the key by now, so this search needs a context built after them.
  GoogleContext status;
  status.then_json("", 500);
  auto result = vl::google_place_search(status.context, "1 Main", kBias);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "Google address search failed (500 Internal Server Error): Check the API key, enabled APIs, "
            "billing, and "
            "quota.");
}

TEST(GooglePlaceSearch, TheTextSearchBodyMaskAndKeyAreExactlyAsGoogleWantsThem) {
  vl::HttpRequest request = vl::google_text_search_request(vl::testing::test_google_hosts(), "k-1",
                                                           " caf\xC3\xA9 \"corner\" ", kBias, 1000.0);
  EXPECT_EQ(request.method, vl::HttpMethod::Post);
  EXPECT_EQ(request.url, "https://places.test/v1/places:searchText");
  EXPECT_EQ(request.content_type, "application/json");
  // Outer spaces and the UTF-8 bytes stay as typed; only the quotes gain a backslash.
  EXPECT_EQ(request.body, text_body(1000.0, " caf\xC3\xA9 \\\"corner\\\" "));
  // text_body writes its radius through vl::json, so the comparison above would follow a change of
  // number format there. This line holds the format to 1000.0 by itself.
  EXPECT_NE(request.body.find(R"("radius":1000.0)"), std::string::npos);
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0].name, "X-Goog-Api-Key");
  EXPECT_TRUE(request.headers[0].secret);
  EXPECT_EQ(request.headers[1].name, "X-Goog-FieldMask");
  EXPECT_EQ(request.headers[1].value, "places.id,places.displayName,places.formattedAddress,places.location");
}

TEST(GooglePlaceSearch, AQueryWithInIsAskedOnceWithTheWidestRadiusAndKeepsGooglesOrder) {
  for (const char* query : {"coffee in Paris", "Coffee IN Paris"}) {
    GoogleContext g;
    // With "in" as a word of the query, in either case, distance plays no part: the place 80 km
    // away stays first, and the repeated one stays twice.
    g.then_json(places_reply({north("Far", 80000), north("Near", 10), north("Near", 10)}));
    auto results = vl::google_place_search(g.context, query, kBias);
    ASSERT_TRUE(results.ok()) << results.error();
    EXPECT_EQ(names(*results), (std::vector<std::string>{"Far", "Near", "Near"})) << query;
    ASSERT_EQ(g.sent().size(), 1u) << query;
    EXPECT_EQ(g.sent()[0].body, text_body(50000.0, query));
  }
}

TEST(GooglePlaceSearch, TheSearchWidensUntilTenDistinctPlacesLieWithinItsRadius) {
  GoogleContext g;
  std::vector<std::string> first = {north("A", 900), north("B", 100), north("C", 500), north("D", 300),
                                    north("Beyond", 2000)};
  std::vector<std::string> second = first;
  // E0 to E5 lie 1000 to 3500 m away. The first reply has only A to D within 1000 m, four of the
  // ten wanted, so a second call follows. It has 5 + 6 = 11 places within 5000 m, which ends the
  // widening; A to D came twice but count once.
  for (int i = 0; i < 6; ++i) second.push_back(north("E" + std::to_string(i), 1000.0 + 500.0 * i));
  g.then_json(places_reply(first)).then_json(places_reply(second));
  auto results = vl::google_place_search(g.context, "cafe", kBias);
  ASSERT_TRUE(results.ok()) << results.error();
  ASSERT_EQ(g.sent().size(), 2u);
  EXPECT_EQ(g.sent()[0].body, text_body(1000.0, "cafe"));
  EXPECT_EQ(g.sent()[1].body, text_body(5000.0, "cafe"));
  EXPECT_EQ(names(*results),
            (std::vector<std::string>{"B", "D", "C", "A", "E0", "E1", "Beyond", "E2", "E3", "E4", "E5"}))
      << "nearest first; Beyond was dropped at 1 km and taken at 5 km";
}

TEST(GooglePlaceSearch, PlacesBeyondFiftyKilometresCountOnlyWhenNoneLiesWithin) {
  GoogleContext g;
  // All four calls bring the same three places, yet three are returned, not twelve: the far hits
  // of one reply stand in when no radius found a place.
  g.then_json(places_reply({north("Farther", 90000), north("Far", 60000), north("Far", 60000)}));
  auto results = vl::google_place_search(g.context, "lighthouse", kBias);
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_EQ(g.sent().size(), 4u);
  EXPECT_EQ(g.sent()[3].body, text_body(50000.0, "lighthouse"));
  EXPECT_EQ(names(*results), (std::vector<std::string>{"Far", "Far", "Farther"}))
      << "far hits are not de-duplicated";

  GoogleContext mixed;
  // Only the last reply has a place within 50 km. That one hit is enough to discard the far ones,
  // though it is well short of ten.
  mixed.then_json(places_reply({north("Far", 60000)}))
      .then_json(places_reply({north("Far", 60000)}))
      .then_json(places_reply({north("Far", 60000)}))
      .then_json(places_reply({north("Far", 60000), north("Close", 40000)}));
  auto close = vl::google_place_search(mixed.context, "lighthouse", kBias);
  ASSERT_TRUE(close.ok()) << close.error();
  EXPECT_EQ(names(*close), (std::vector<std::string>{"Close"}));
}

TEST(GooglePlaceSearch, AFailedCallEndsTheWholeSearch) {
  GoogleContext g;
  // One place is too few, so a second call is made; its failure also discards the place already
  // found. The message in the reply takes the place of the general hint about key and quota.
  g.then_json(places_reply({north("A", 100)})).then_json(R"({"error":{"message":"Quota exceeded."}})", 429);
  auto results = vl::google_place_search(g.context, "cafe", kBias);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "Google place search failed (429 Too Many Requests): Quota exceeded.");
  EXPECT_EQ(g.sent().size(), 2u);

  GoogleContext no_places;
  no_places.then_json(R"({})");
  auto empty = vl::google_place_search(no_places.context, "cafe", kBias);
  ASSERT_TRUE(empty.ok()) << "a reply without places brings nothing";
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(no_places.sent().size(), 4u);

  GoogleContext keyless;
  // This has to come after the context is built, since its constructor sets the variable. The
  // missing key is noticed before anything is sent.
  vl::testing::unset_env("VANTERLOOK_GOOGLE_KEY");
  auto missing = vl::search_places(keyless.context, "cafe", kBias);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), vl::kGoogleKeyMissingText);
  EXPECT_TRUE(keyless.sent().empty());
}

TEST(GooglePlaceSearch, ResultsAtEqualDistanceKeepTheirOrderOfArrival) {
  // west and east lie 0.001 degrees to either side of the bias point, so distance cannot separate
  // them and the sort must be stable.
  std::vector<SearchResult> results = {
      {"west", {47.6, -122.331}}, {"far", {47.7, -122.33}}, {"east", {47.6, -122.329}}, {"here", kBias}};
  vl::sort_results_nearest_first(results, kBias);
  EXPECT_EQ(names(results), (std::vector<std::string>{"here", "west", "east", "far"}));
}

}  // namespace
