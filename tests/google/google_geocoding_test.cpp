/*
 * Checks how a Google geocoding reply becomes an address or a search result, and how the request
 * for it is built. Small helpers put together reply texts, which are parsed and given to the
 * readers directly; other tests send a prepared reply through the whole lookup. Odd or missing
 * parts of a reply leave fields empty, while a refused request or a text that is not JSON becomes
 * an error.
 */
#include "google/google_geocoding.hpp"

#include <gtest/gtest.h>

#include "common/json_reader.hpp"
#include "google_support.hpp"
#include "search/reverse_lookup.hpp"

namespace {

using vl::AddressContext;
using vl::Point;
using vl::testing::GoogleContext;
using vl::testing::kTestGoogleKey;

// The name goes in unescaped, so it must not hold quotes or backslashes. The types are JSON text
// themselves, which lets a test pass a malformed list.
std::string component(const std::string& name, const std::string& types) {
  return R"({"long_name":")" + name + R"(","short_name":"x","types":)" + types + "}";
}

// A second result is added only when given, so the list never ends in a stray comma.
std::string reply_with(const std::string& first_result, const std::string& more = "") {
  return R"({"status":"OK","results":[)" + first_result + (more.empty() ? "" : "," + more) + "]}";
}

// The text must be valid JSON, since value() is taken unchecked; broken replies are tested through
// the full lookup instead.
AddressContext read(const std::string& reply) {
  return vl::address_from_geocode_reply(vl::json::parse(reply).value());
}

TEST(GoogleGeocoding, ThePositionTravelsWithSevenDecimalsAndTheKeyAsAQueryParameter) {
  vl::HttpRequest request =
      vl::google_reverse_geocode_request(vl::testing::test_google_hosts(), "k-1", 47.6, -122.33);
  EXPECT_EQ(request.method, vl::HttpMethod::Get);
  EXPECT_EQ(request.url, "https://geocoding.test/maps/api/geocode/json");
  // The pairs hold the plain comma. It is encoded only when the address is put together, as the
  // %2C further down shows.
  EXPECT_EQ(request.query, (vl::QueryPairs{{"latlng", "47.6000000,-122.3300000"}, {"key", "k-1"}}));
  EXPECT_TRUE(request.headers.empty()) << "no key header and no field mask";
  EXPECT_TRUE(request.body.empty());

  GoogleContext g;
  g.then_json(R"({"status":"ZERO_RESULTS","results":[]})");
  auto address = vl::reverse_lookup(g.context, 47.6, -122.33);
  ASSERT_TRUE(address.ok()) << address.error();
  // ZERO_RESULTS is a success with nothing in it, unlike the refused status in the last test.
  EXPECT_EQ(*address, AddressContext{}) << "nothing found is an empty address";
  ASSERT_EQ(g.sent().size(), 1u);
  EXPECT_EQ(
      g.sent()[0].url,
      std::string("https://geocoding.test/maps/api/geocode/json?latlng=47.6000000%2C-122.3300000&key=") +
          kTestGoogleKey);
}

TEST(GoogleGeocoding, EachComponentFillsTheFieldOfItsFirstKnownType) {
  const std::string illinois =
      reply_with(R"({"geometry":{"location":{"lat":39.8,"lng":-89.6}},"address_components":[)" +
                 component("12", R"(["street_number"])") + "," + component("Main Street", R"(["route"])") +
                 "," + component("Springfield", R"(["locality","political"])") + "," +
                 component("Sangamon County", R"(["administrative_area_level_2","political"])") + "," +
                 component("Illinois", R"(["political","administrative_area_level_1"])") + "," +
                 component("United States", R"(["country","political"])") + "]}");
  // "political" names no field and is passed over, even where it stands first, as for Illinois.
  // The county's type has no field either, so Sangamon County appears nowhere.
  EXPECT_EQ(read(illinois), (AddressContext{"12", "Main Street", "Springfield", "Illinois", "United States",
                                            Point{39.8, -89.6}}));

  struct Case {
    const char* name;
    std::string components;
    AddressContext expected;
  };
  // The order of preference is the reader's own, not the reply's: "route" wins though "locality"
  // is listed before it, and the component then fills the street alone. For the city a locality
  // comes first, and a first-level sublocality beats a plain one that stands earlier. Among equals
  // the later component replaces the earlier, even when its name is missing or not a text, which
  // empties the field.
  const std::vector<Case> cases = {
      {"route and locality at once",
       component("Both", R"(["locality","route"])"),
       {"", "Both", "", "", "", {}}},
      {"a later component replaces",
       component("First", R"(["route"])") + "," + component("Second", R"(["route"])"),
       {"", "Second", "", "", "", {}}},
      {"no long name", R"({"types":["route"]})", {"", "", "", "", "", {}}},
      {"no long name replaces too",
       component("Old", R"(["locality"])") + R"(,{"long_name":3,"types":["locality"]})",
       {"", "", "", "", "", {}}},
      {"types missing, empty or not a list",
       R"({"long_name":"A"},{"long_name":"B","types":[]},{"long_name":"C","types":"route"})",
       {"", "", "", "", "", {}}},
      {"unknown types", component("Zone", R"(["postal_code",7])"), {"", "", "", "", "", {}}},
      {"a postal town where there is no locality",
       component("London", R"(["postal_town"])") + "," +
           component("England", R"(["administrative_area_level_1"])"),
       {"", "", "London", "England", "", {}}},
      {"a sublocality of the first level, before one without a level",
       component("Williamsburg", R"(["sublocality","political"])") + "," +
           component("Brooklyn", R"(["political","sublocality","sublocality_level_1"])"),
       {"", "", "Brooklyn", "", "", {}}},
      {"a sublocality alone",
       component("Shibuya", R"(["sublocality","political"])"),
       {"", "", "Shibuya", "", "", {}}},
      {"the locality wins wherever it stands",
       component("Brooklyn", R"(["sublocality_level_1"])") + "," + component("Town", R"(["postal_town"])") +
           "," + component("New York", R"(["locality","political"])") + "," +
           component("Later", R"(["postal_town"])"),
       {"", "", "New York", "", "", {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(reply_with(R"({"address_components":[)" + c.components + "]}")), c.expected) << c.name;
  }
}

TEST(GoogleGeocoding, OnlyTheFirstResultCountsAndABadPositionLeavesTheTexts) {
  // The first result is empty and the second has both a street and a position; the empty address
  // shows that nothing is borrowed from later results.
  EXPECT_EQ(read(reply_with(R"({"address_components":[]})",
                            R"({"geometry":{"location":{"lat":1,"lng":2}},"address_components":[)" +
                                component("Later", R"(["route"])") + "]}")),
            AddressContext{});
  // The latitude is a text here and not a number, so the position is dropped while the street
  // stays.
  EXPECT_EQ(read(reply_with(R"({"geometry":{"location":{"lat":"47.6","lng":8}},"address_components":[)" +
                            component("Elm", R"(["route"])") + "]}")),
            (AddressContext{"", "Elm", "", "", "", std::nullopt}));
  // 85.5 is a real latitude but beyond the range accepted here, which stops short of the poles.
  EXPECT_EQ(read(reply_with(R"({"geometry":{"location":{"lat":85.5,"lng":8}}})")), AddressContext{});
  // Results that are missing, not a list, or a list of something other than objects give an empty
  // address and no error.
  EXPECT_EQ(read(R"({"status":"OK"})"), AddressContext{});
  EXPECT_EQ(read(R"({"status":"OK","results":{}})"), AddressContext{});
  EXPECT_EQ(read(R"({"status":"OK","results":["x"]})"), AddressContext{});
}

TEST(GoogleGeocoding, AResultBecomesASearchResultOnlyWithItsAddressAndAUsablePosition) {
  // An empty address text is kept, but a missing one drops the result, as does a missing or
  // out-of-range position. In the last case the line break and the escape character each become a
  // space, and the one at the end is not trimmed.
  const std::pair<const char*, std::optional<vl::SearchResult>> cases[] = {
      {R"({"formatted_address":"10 Downing St, London","geometry":{"location":{"lat":51.5,"lng":-0.12}}})",
       vl::SearchResult{"10 Downing St, London", {51.5, -0.12}}},
      {R"({"formatted_address":"","geometry":{"location":{"lat":1,"lng":2}}})", vl::SearchResult{"", {1, 2}}},
      {R"({"geometry":{"location":{"lat":1,"lng":2}}})", std::nullopt},
      {R"({"formatted_address":"North","geometry":{"location":{"lat":86,"lng":2}}})", std::nullopt},
      {R"({"formatted_address":"Nowhere"})", std::nullopt},
      {R"({"formatted_address":"10 Downing St,\nLondon\u001b","geometry":{"location":{"lat":51.5,"lng":-0.12}}})",
       vl::SearchResult{"10 Downing St, London ", {51.5, -0.12}}},
  };
  for (const auto& [result, expected] : cases) {
    EXPECT_EQ(vl::parse_geocode_result(vl::json::parse(result).value()), expected) << result;
  }
}

TEST(GoogleGeocoding, AFailedLookupSaysWhatWentWrong) {
  // The service's own message is passed on after its status. For broken JSON the expected text
  // takes the parser's error from the parser, so its wording can change without touching this
  // test.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status":"REQUEST_DENIED","error_message":"This API project is not authorized."})",
       "Google Geocoding returned REQUEST_DENIED: This API project is not authorized."},
      {"not json", "Google address lookup returned invalid JSON: " + vl::json::parse("not json").error()},
  };
  for (const auto& [reply, text] : cases) {
    GoogleContext g;
    g.then_json(reply);
    auto address = vl::google_reverse_geocode(g.context, 47.6, -122.33);
    // Stops before error() is read from a lookup that succeeded.
    ASSERT_FALSE(address.ok()) << reply;
    EXPECT_EQ(address.error(), text);
  }
}

}  // namespace
