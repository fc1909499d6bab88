/*
 * Checks the Places side of the Google support, from the request through the parsed reply to a
 * finished neighbourhood. The early tests call builders and parsers directly with literal JSON;
 * the GoogleNeighborhood tests queue replies in a GoogleContext, run fetch_google_neighborhood and
 * inspect what was sent. A fetch makes a first nearby search, then follow-up searches by type if
 * that reply was full, then a street lookup, so queued replies have to stand in that order.
 */
#include "google/google_places.hpp"

#include <gtest/gtest.h>

#include "common/json_reader.hpp"
#include "google/google_key.hpp"
#include "google_support.hpp"

namespace {

using vl::Place;
using vl::testing::google_place;
using vl::testing::GoogleContext;
using vl::testing::header_of;
using vl::testing::kTestGoogleKey;
using vl::testing::places_reply;

constexpr char kGeocodeOk[] =
    R"({"status":"OK","results":[{"address_components":[{"long_name":"Pike Street","types":["route"]}]}]})";

// One places list and one seen set serve all the replies, so a repeat in a later reply is dropped
// too. The parser appends to the list and does not clear it.
std::vector<Place> read_places(const std::vector<std::string>& replies) {
  std::vector<Place> places;
  vl::SeenPlaces seen;
  for (const std::string& reply : replies)
    vl::parse_google_places(vl::json::parse(reply).value(), places, seen);
  return places;
}

std::vector<std::string> names(const std::vector<Place>& places) {
  std::vector<std::string> out;
  for (const Place& p : places) out.push_back(p.name);
  return out;
}

// Twenty places in a row northwards, ids p0..p19.
std::string full_reply() {
  std::vector<std::string> places;
  // A step of 0.0001 degrees of latitude is about 11 m, so p1 lies 11 m and p2 22 m from p0.
  // Twenty is also the number that the request asks for, which makes this reply a full one.
  for (int i = 0; i < 20; ++i) {
    places.push_back(
        google_place("p" + std::to_string(i), "Place " + std::to_string(i), 47.6 + 0.0001 * i, -122.33));
  }
  return places_reply(places);
}

TEST(GooglePlaces, TheNearbySearchBodyMaskAndKeyAreExactlyAsGoogleWantsThem) {
  const auto hosts = vl::testing::test_google_hosts();
  // A null type list leaves includedTypes out of the body altogether. The typed request below has
  // it first, because members are written in ascending order.
  vl::HttpRequest plain = vl::google_nearby_request(hosts, "k-1", {47.6, -122.33}, nullptr);
  EXPECT_EQ(plain.method, vl::HttpMethod::Post);
  EXPECT_EQ(plain.url, "https://places.test/v1/places:searchNearby");
  EXPECT_TRUE(plain.query.empty());
  EXPECT_EQ(plain.content_type, "application/json");
  EXPECT_EQ(
      plain.body,
      R"({"locationRestriction":{"circle":{"center":{"latitude":47.6,"longitude":-122.33},"radius":2000.0}},)"
      R"("maxResultCount":20,"rankPreference":"DISTANCE"})");
  ASSERT_EQ(plain.headers.size(), 2u);
  EXPECT_EQ(plain.headers[0].name, "X-Goog-Api-Key");
  EXPECT_EQ(plain.headers[0].value, "k-1");
  EXPECT_TRUE(plain.headers[0].secret);
  // Google returns only the fields named in the mask. A field that the parser starts to read has
  // to be added here as well, or it will be absent from the replies.
  EXPECT_EQ(plain.headers[1].name, "X-Goog-FieldMask");
  EXPECT_EQ(plain.headers[1].value,
            "places.id,places.displayName,places.formattedAddress,places.location,places.primaryType");

  const std::vector<std::string> types = {"park", "museum"};
  vl::HttpRequest typed = vl::google_nearby_request(hosts, "k-1", {47.0, 8.0}, &types);
  EXPECT_EQ(
      typed.body,
      R"({"includedTypes":["park","museum"],"locationRestriction":{"circle":{"center":{"latitude":47.0,)"
      R"("longitude":8.0},"radius":2000.0}},"maxResultCount":20,"rankPreference":"DISTANCE"})");
}

TEST(GooglePlaces, APlaceTakesItsKindGroupAndDescriptionFromTheReply) {
  // The second place has no displayName, so its address serves as the name as well, and its
  // whole-number coordinates are accepted. Without a primaryType the kind falls back to "place".
  const auto places = read_places({places_reply({
      google_place("a", "Burger Bar", 47.6, 8.0, "fast_food_restaurant", "1 Main St"),
      R"({"id":"b","formattedAddress":"2 Main St","location":{"latitude":47,"longitude":-122}})",
      google_place("c", "Nameless type", 47.6, 8.0),
  })});
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(
      places[0],
      (Place{"Burger Bar", "fast food restaurant", "", {47.6, 8.0}, "Food and drink", "", "", "1 Main St"}));
  EXPECT_EQ(places[1],
            (Place{"2 Main St", "place", "", {47.0, -122.0}, "Other places", "", "", "2 Main St"}));
  EXPECT_EQ(places[2].kind, "place");
  EXPECT_EQ(places[2].description, "");
  // The spoken texts lose the reply's control characters.
  const auto spoken = read_places({places_reply({
      google_place("d", "Burger\\nBar\\u001b[0m", 47.6, 8.0, "fast_food\\u0007", "1 Main\\r\\nSt"),
  })});
  ASSERT_EQ(spoken.size(), 1u);
  // A run of control characters becomes one space, so CR LF leaves a single gap in "1 Main St".
  // Only the escape character itself goes; its printable rest, [0m, stays. The space left at the
  // end of "fast food " is kept.
  EXPECT_EQ(spoken[0],
            (Place{"Burger Bar [0m", "fast food ", "", {47.6, 8.0}, "Other places", "", "", "1 Main St"}));
}

TEST(GooglePlaces, ThePrimaryTypeChoosesTheCategoryWordByTheFirstRuleThatMatches) {
  // The rows fix the borders between the rules. italian_restaurant follows restaurant, but
  // wine_bar does not follow bar; historical_place is a sight while plain place is not. Case
  // matters, since Restaurant falls through to the last group.
  const std::pair<const char*, const char*> cases[] = {
      {"restaurant", "Food and drink"},
      {"italian_restaurant", "Food and drink"},
      {"bar", "Food and drink"},
      {"coffee_shop", "Food and drink"},
      {"food_court", "Food and drink"},
      {"wine_bar", "Other places"},
      {"book_store", "Shopping and services"},
      {"pharmacy", "Shopping and services"},
      {"bank", "Shopping and services"},
      {"gas_station", "Transit"},
      {"bus_stop", "Transit"},
      {"train_station", "Transit"},
      {"park", "Sights and outdoors"},
      {"historical_place", "Sights and outdoors"},
      {"doctor", "Healthcare"},
      {"hospital", "Healthcare"},
      {"university", "Community"},
      {"Restaurant", "Other places"},
      {"place", "Other places"},
      {"", "Other places"},
  };
  for (const auto& [type, group] : cases) EXPECT_EQ(vl::google_place_group(type), group) << type;
}

TEST(GooglePlaces, APlaceSeenBeforeInTheSameLoadIsListedOnce) {
  // An id decides first: the second x is dropped despite its new name and position. Without one,
  // name and position decide together and a tiny shift is ignored: 47.6000001 and 47.6000004 are
  // one Twin, 47.600001 is another. An id written as an empty string still counts as an id, so
  // "Empty id too" is a repeat.
  const auto places = read_places({
      places_reply({google_place("x", "First", 47.6, 8.0), google_place("", "Twin", 47.6000001, 8.0),
                    google_place("", "Twin", 47.6000004, 8.0), google_place("", "Twin", 47.600001, 8.0),
                    google_place("", "Other twin", 47.6000001, 8.0)}),
      places_reply({google_place("x", "First again", 47.7, 8.0), google_place("y", "New", 47.6, 8.0)}),
      R"({"places":[{"id":"","displayName":{"text":"Empty id"},"location":{"latitude":1,"longitude":1}},)"
      R"({"id":"","displayName":{"text":"Empty id too"},"location":{"latitude":2,"longitude":2}}]})",
  });
  EXPECT_EQ(names(places),
            (std::vector<std::string>{"First", "Twin", "Twin", "Other twin", "New", "Empty id"}));
}

TEST(GooglePlaces, WhatCannotBeReadIsSkippedSilently) {
  // A bad entry costs only itself, not its neighbours. An empty name is still a name and is kept,
  // while a missing or numeric one without an address drops the place. An id, type or address of
  // the wrong kind does no harm. Latitude 85.0 is accepted, 85.000001 is not.
  const auto places = read_places({
      R"({"places":[)"
      R"({"displayName":{"text":"No location"}},)"
      R"({"location":{"latitude":1,"longitude":1}},)"
      R"({"displayName":{"text":7},"location":{"latitude":1,"longitude":1}},)"
      R"({"displayName":{"text":"North pole"},"location":{"latitude":85.000001,"longitude":1}},)"
      R"({"displayName":{"text":"Edge"},"location":{"latitude":85.0,"longitude":1}},)"
      R"({"displayName":{"text":""},"location":{"latitude":3,"longitude":1}},)"
      R"({"displayName":{"text":"Odd id"},"id":5,"primaryType":3,"formattedAddress":[],"location":{"latitude":4,"longitude":1}},)"
      R"("not a place",)"
      R"(null]})",
      R"({"places":{"displayName":{"text":"Not a list"}}})",
      R"({"other":[]})",
      R"([])",
  });
  EXPECT_EQ(names(places), (std::vector<std::string>{"Edge", "", "Odd id"}));
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[2].kind, "place");
  EXPECT_EQ(places[2].description, "");
}

TEST(GooglePlaces, ASearchResultNamesTheAddressOnlyWhenItAddsSomething) {
  // The label is name, comma, address. The address is left out when it is empty or equal to the
  // name, and stands alone when there is no name. With neither, or with a latitude of 91, there is
  // no result.
  const std::pair<const char*, std::optional<vl::SearchResult>> cases[] = {
      {R"({"displayName":{"text":"Cafe"},"formattedAddress":"1 Main St","location":{"latitude":1,"longitude":2}})",
       vl::SearchResult{"Cafe, 1 Main St", {1, 2}}},
      {R"({"displayName":{"text":"1 Main St"},"formattedAddress":"1 Main St","location":{"latitude":1,"longitude":2}})",
       vl::SearchResult{"1 Main St", {1, 2}}},
      {R"({"formattedAddress":"1 Main St","location":{"latitude":1,"longitude":2}})",
       vl::SearchResult{"1 Main St", {1, 2}}},
      {R"({"displayName":{"text":"Cafe"},"formattedAddress":"","location":{"latitude":1,"longitude":2}})",
       vl::SearchResult{"Cafe", {1, 2}}},
      {R"({"displayName":{"text":"Cafe"},"location":{"latitude":91,"longitude":2}})", std::nullopt},
      {R"({"location":{"latitude":1,"longitude":2}})", std::nullopt},
  };
  for (const auto& [place, result] : cases) {
    EXPECT_EQ(vl::parse_place_result(vl::json::parse(place).value()), result) << place;
  }
}

TEST(GooglePlaces, PlacesAreOrderedNearestFirstAndEqualDistancesKeepTheirOrder) {
  // Both eastern places lie at the same point, about 750 m away, so the sort has to be stable to
  // keep "east" before "east again". near is at about 111 m and far at about 2.2 km.
  std::vector<Place> places = {
      {"far", "", "", {47.62, 8.0}, "", "", "", ""},
      {"east", "", "", {47.6, 8.01}, "", "", "", ""},
      {"near", "", "", {47.601, 8.0}, "", "", "", ""},
      {"east again", "", "", {47.6, 8.01}, "", "", "", ""},
  };
  vl::sort_places_nearest_first(places, {47.6, 8.0});
  EXPECT_EQ(names(places), (std::vector<std::string>{"near", "east", "east again", "far"}));
}

TEST(GoogleNeighborhood, AFullFirstReplyAsksOncePerTypeGroupAndAFailedFollowUpOnlyBringsNothing) {
  GoogleContext g;
  // The queue follows the requests: first search, three follow-ups by type group, street lookup.
  // The second follow-up fails with 429, and the later requests must still go out.
  g.then_json(full_reply())
      .then_json(places_reply({google_place("p3", "Place 3 again", 47.5, -122.33),
                               google_place("food", "Diner", 47.6, -122.3301, "diner")}))
      .then_json(R"({"error":{"message":"quota"}})", 429)
      .then_json(places_reply({google_place("park", "Green", 47.6, -122.3302, "park")}))
      .then_json(kGeocodeOk);
  auto area = vl::fetch_google_neighborhood(g.context, {"Pike Place", {47.6, -122.33}});
  ASSERT_TRUE(area.ok()) << area.error();

  const auto sent = g.sent();
  ASSERT_EQ(sent.size(), 5u);
  const auto& groups = vl::nearby_follow_up_types();
  // sent[0] is the first search, so follow-up i belongs to groups[i - 1]. rfind with position 0
  // tests for a prefix only; for the types a and b the loop builds "a","b".
  for (std::size_t i = 1; i <= 3; ++i) {
    std::string types;
    for (const std::string& t : groups[i - 1]) types += (types.empty() ? "\"" : ",\"") + t + '"';
    EXPECT_EQ(sent[i].body.rfind(R"({"includedTypes":[)" + types + "],", 0), 0u) << sent[i].body;
  }
  EXPECT_EQ(sent[4].url.rfind("https://geocoding.test/maps/api/geocode/json?", 0), 0u);

  EXPECT_EQ(area->name, "Pike Place");
  EXPECT_EQ(area->version, 10);
  EXPECT_EQ(area->center, (vl::Point{47.6, -122.33}));
  EXPECT_EQ(area->radius, 2000.0);
  EXPECT_TRUE(area->roads.empty());
  EXPECT_TRUE(area->signalized_crossings.empty());
  EXPECT_EQ(area->google_street, "Pike Street");
  // Twenty from the first reply plus Diner and Green; the second p3 is a repeat and the failed
  // group adds nothing.
  ASSERT_EQ(area->places.size(), 22u);
  EXPECT_EQ(area->places[0].name, "Place 0");
  EXPECT_EQ(area->places[1].name, "Diner") << "7.5 m east, nearer than Place 1 at 11 m";
  EXPECT_EQ(area->places[2].name, "Place 1");
  // 0.0002 degrees of longitude is about 15 m here, between Place 1 at 11 m and Place 2 at 22 m.
  EXPECT_EQ(area->places[3].name, "Green");
  for (const Place& p : area->places) EXPECT_NE(p.name, "Place 3 again");
}

TEST(GoogleNeighborhood, NineteenPlacesAskNoFurther) {
  GoogleContext g;
  std::vector<std::string> places;
  for (int i = 0; i < 19; ++i) places.push_back(google_place("q" + std::to_string(i), "Q", 47.6, -122.33));
  places.push_back(R"({"id":"bad"})");  // twenty returned, one unusable: still full
  g.then_json(places_reply({places.begin(), places.end() - 1})).then_json(kGeocodeOk);
  ASSERT_TRUE(vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}}).ok());
  EXPECT_EQ(g.sent().size(), 2u);

  GoogleContext full;
  // Fullness goes by the entries returned, not by those that could be read. These twenty hold
  // nineteen usable places and still cause three follow-ups, five requests in all.
  full.then_json(places_reply(places)).then_json(places_reply({})).then_json(places_reply({}));
  full.then_json(places_reply({})).then_json(kGeocodeOk);
  auto area = vl::fetch_google_neighborhood(full.context, {"Here", {47.6, -122.33}});
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(full.sent().size(), 5u);
  EXPECT_EQ(area->places.size(), 19u);
}

TEST(GoogleNeighborhood, TheFirstSearchDecidesAndAFailedStreetLookupKeepsThePlaces) {
  {
    GoogleContext g;
    // An error from the first search ends the fetch with that error; no follow-up and no street
    // lookup is sent.
    g.then_json(R"({"error":{"message":"API key not valid."}})", 400);
    auto area = vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}});
    ASSERT_FALSE(area.ok());
    EXPECT_EQ(area.error(), "Google neighborhood lookup failed (400 Bad Request): API key not valid.");
    EXPECT_EQ(g.sent().size(), 1u);
  }
  // A refusal, a body that is not JSON and an empty answer end the same way: the area is kept and
  // the street name stays empty.
  for (const char* geocode :
       {R"({"status":"REQUEST_DENIED"})", "<html>", R"({"status":"ZERO_RESULTS","results":[]})"}) {
    GoogleContext g;
    g.then_json(places_reply({google_place("a", "Cafe", 47.6, -122.33, "cafe")})).then_json(geocode);
    auto area = vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}});
    ASSERT_TRUE(area.ok()) << geocode << ": " << area.error();
    EXPECT_EQ(area->places.size(), 1u) << geocode;
    EXPECT_EQ(area->google_street, "") << geocode;
  }
  {
    GoogleContext g;
    g.then_json(R"({})").then_json(kGeocodeOk);
    auto area = vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}});
    ASSERT_TRUE(area.ok()) << "no places is a neighbourhood too";
    EXPECT_TRUE(area->places.empty());
  }
}

TEST(GoogleNeighborhood, WithoutAKeyNothingIsSent) {
  GoogleContext g;
  // A blank variable ends the key search, so no key file can step in, and the fetch has to stop
  // before its first request.
  vl::testing::set_env("VANTERLOOK_GOOGLE_KEY", " ");
  auto area = vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}});
  ASSERT_FALSE(area.ok());
  EXPECT_EQ(area.error(), vl::kGoogleKeyMissingText);
  EXPECT_TRUE(g.sent().empty());
}

TEST(GoogleNeighborhood, TheKeyTravelsOnlyInTheHeaderOfPlacesAndTheQueryOfGeocoding) {
  GoogleContext g;
  g.then_json(places_reply({})).then_json(kGeocodeOk);
  ASSERT_TRUE(vl::fetch_google_neighborhood(g.context, {"Here", {47.6, -122.33}}).ok());
  const auto sent = g.sent();
  ASSERT_EQ(sent.size(), 2u);
  // The two services take the key differently. For Places it must stay out of the URL and the
  // body; for Geocoding it is a query parameter.
  EXPECT_EQ(header_of(sent[0], "X-Goog-Api-Key"), kTestGoogleKey);
  EXPECT_EQ(sent[0].url.find(kTestGoogleKey), std::string::npos);
  EXPECT_EQ(sent[0].body.find(kTestGoogleKey), std::string::npos);
  EXPECT_EQ(header_of(sent[1], "X-Goog-Api-Key"), "");
  EXPECT_NE(sent[1].url.find(std::string("&key=") + kTestGoogleKey), std::string::npos);
}

}  // namespace
