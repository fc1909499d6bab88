/*
 * Checks how an Overpass JSON reply is turned into an Area: which elements become roads, places or
 * signalized crossings, which are dropped, and which text comes back when the reply cannot be
 * used. Small helpers wrap hand-written elements in a minimal reply and pass it to
 * area_from_overpass with one fixed centre. Table rows are parsed one at a time, so no row depends
 * on another. Failure texts are compared too, in places down to the column where the JSON reader
 * stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "make_place.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"

namespace {

using vl::Area;
using vl::Place;
using vl::testing::make_place;

// The fixed node lies about 13 m from this centre and the fixed way centre about 27 m, so the
// default radius of 500 m drops neither of them.
constexpr double kLat = 47.6;
constexpr double kLon = -122.33;

vl::Result<Area> build(const std::string& elements, double radius_m = 500.0) {
  return vl::area_from_overpass("Test", kLat, kLon, radius_m, "{\"elements\":[" + elements + "]}");
}

// A failed parse is recorded with its error text and an empty Area comes back, so the caller keeps
// running and needs a size check before it indexes a list.
Area build_ok(const std::string& elements, double radius_m = 500.0) {
  vl::Result<Area> area = build(elements, radius_m);
  EXPECT_TRUE(area.ok()) << (area.ok() ? "" : area.error());
  return area.ok() ? std::move(area).value() : Area{};
}

// The argument is the inside of the tags object, without its braces. Two calls with equal tags
// give identical elements, id and position included.
std::string node(const std::string& tags) {
  return "{\"type\":\"node\",\"id\":1,\"tags\":{" + tags + "},\"lat\":47.6001,\"lon\":-122.3301}";
}
// The element has no lat or lon of its own and no geometry, so its position must come from the
// center object.
std::string way_with_center(const std::string& tags) {
  return "{\"type\":\"way\",\"tags\":{" + tags + "},\"center\":{\"lat\":47.6002,\"lon\":-122.3302}}";
}

TEST(MaxspeedTag, ReadsKilometresOrMilesWithinFiveTo160) {
  struct Case {
    const char* tag;
    std::optional<double> kmh;
  };
  // The range is checked in km/h after conversion and both ends count: 99 mph is about 159.3 and
  // passes, 100 mph is about 160.9 and fails, 3 mph is about 4.8 and fails. Units match in upper
  // and lower case, but kmh without the slash is refused.
  const Case cases[] = {
      {"50", 50.0},
      {" 30 KM/H ", 30.0},
      {"30kph", 30.0},
      {"30 KPH", 30.0},
      {"\u00a030 km/h\u3000", 30.0},  // Unicode white space is trimmed too
      {"30kmh", std::nullopt},
      {"20 mph", 20 * 1.609344},
      {"99 mph", 99 * 1.609344},
      {"100 mph", std::nullopt},
      {"3 mph", std::nullopt},
      {"5", 5.0},
      {"160", 160.0},
      {"161", std::nullopt},
      {"4.99", std::nullopt},
      {"+50.5", 50.5},
      {"5e1", 50.0},
      {"none", std::nullopt},
      {"signals", std::nullopt},
      {"50;30", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"mph", std::nullopt},
  };
  // The optionals are compared for exact equality, so a converted value must equal 20 * 1.609344
  // to the last bit, not just come close.
  for (const Case& c : cases) EXPECT_EQ(vl::parse_maxspeed_kmh(c.tag), c.kmh) << "'" << c.tag << "'";
}

TEST(OverpassRoads, AreHighwaysWithAtLeastTwoValidGeometryPoints) {
  // Five elements go in; two roads and one place come out. None of them has a type, so here the
  // other fields alone decide what each becomes.
  const Area area = build_ok(
      // a road even though it has an amenity: no place from it
      R"({"tags":{"highway":"residential","amenity":"cafe","name":"Main"},"nodes":[1,2],)"
      R"("geometry":[{"lat":47.6,"lon":-122.33},{"lat":47.7,"lon":-122.33}]},)"
      // unnamed: the class in words, the class itself unchanged
      R"({"tags":{"highway":"living_street","maxspeed":"20 mph"},"nodes":[3],)"
      R"("geometry":[{"lat":47.6,"lon":-122.33},{"lat":47.61,"lon":-122.33}]},)"
      // one point, or a point at latitude 86: not roads, and without a position no place
      R"({"tags":{"highway":"residential","amenity":"cafe"},"geometry":[{"lat":47.6,"lon":-122.33}]},)"
      R"({"tags":{"highway":"residential"},"geometry":[{"lat":47.6,"lon":-122.33},{"lat":86,"lon":-122.33}]},)"
      // the same way listed again with a centre: a place
      R"({"tags":{"highway":"residential","amenity":"cafe","name":"Main"},"center":{"lat":47.6,"lon":-122.33}})");
  ASSERT_EQ(area.roads.size(), 2u);
  EXPECT_EQ(area.roads[0].name, "Main");
  EXPECT_EQ(area.roads[0].nodes, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(area.roads[0].highway, "residential");
  EXPECT_EQ(area.roads[0].maxspeed_kmh, std::nullopt);
  EXPECT_EQ(area.roads[1].name, "living street");
  EXPECT_EQ(area.roads[1].highway, "living_street");
  EXPECT_EQ(area.roads[1].nodes, (std::vector<std::uint64_t>{3}));  // lengths are not compared
  EXPECT_EQ(area.roads[1].maxspeed_kmh, 20 * 1.609344);
  ASSERT_EQ(area.places.size(), 1u);
  EXPECT_EQ(area.places[0].name, "Main");
  EXPECT_EQ(area.name, "Test");
  // The reply holds no version, name, centre or radius: the version is set by the parser and the
  // other three are the arguments handed back.
  EXPECT_EQ(area.version, 5);
  EXPECT_EQ(area.center, (vl::Point{kLat, kLon}));
  EXPECT_EQ(area.radius, 500.0);
}

TEST(OverpassPlaces, TakeKindNameStreetAndCategoryByTheTagRules) {
  struct Case {
    const char* what;
    std::string element;
    std::optional<Place> place;  // nullopt: skipped
  };
  const vl::Point n{47.6001, -122.3301};
  const vl::Point w{47.6002, -122.3302};
  // A house number makes an address when no other kind applies or when its building has no name,
  // and an address leaves its street field empty. The name falls back from the name tag to the
  // number and street, then to the kind. A key with an empty value still counts as present, so an
  // empty amenity gives an empty kind. Amenity beats tourism whatever their order in the JSON. The
  // last arguments of make_place are wikipedia, wikidata and description.
  const Case cases[] = {
      {"house number only", node(R"("addr:housenumber":"12","addr:street":"Third Avenue")"),
       make_place("12 Third Avenue", "address", "", n, "Addresses")},
      {"house number and name",
       node(R"("addr:housenumber":"12","addr:street":"Third Avenue","name":"Corner House")"),
       make_place("Corner House", "address", "", n, "Addresses")},
      {"numbered building",
       way_with_center(R"("building":"yes","addr:housenumber":"7","addr:street":"Park Street")"),
       make_place("7 Park Street", "address", "", w, "Addresses")},
      {"numbered building without street", way_with_center(R"("building":"yes","addr:housenumber":"7")"),
       make_place("7", "address", "", w, "Addresses")},
      {"named numbered building",
       way_with_center(
           R"("building":"yes","addr:housenumber":"7","addr:street":"Park Street","name":"Old Mill")"),
       make_place("Old Mill", "building", "Park Street", w, "Other places")},
      {"building without name or number", way_with_center(R"("building":"yes")"), std::nullopt},
      {"unnamed land use", way_with_center(R"("landuse":"grass")"), std::nullopt},
      {"named water", way_with_center(R"("waterway":"river","name":"Mill Race")"),
       make_place("Mill Race", "river", "", w, "Outdoors")},
      {"empty amenity", node(R"("amenity":"")"), make_place("", "", "", n, "Community and services")},
      {"empty amenity with address", node(R"("amenity":"","addr:housenumber":"3")"),
       make_place("3", "", "", n, "Community and services")},
      {"fast food", node(R"("amenity":"fast_food","name":"Bun","addr:street":"Pine","wikidata":"Q1")"),
       make_place("Bun", "fast food", "Pine", n, "Food and drink", "", "Q1")},
      {"unnamed shop", node(R"("shop":"car_repair")"),
       make_place("car repair", "car repair", "", n, "Shopping")},
      {"kind from the first poi key", node(R"("tourism":"museum","amenity":"cafe","name":"M")"),
       make_place("M", "cafe", "", n, "Food and drink")},
      {"crossing", node(R"("highway":"crossing")"), make_place("crossing", "crossing", "", n, "Crossings")},
      {"railway crossing", node(R"("railway":"crossing","name":"Level")"),
       make_place("Level", "crossing", "", n, "Crossings")},
      {"case matters in the kind table", node(R"("amenity":"Cafe","name":"C")"),
       make_place("C", "Cafe", "", n, "Community and services")},
      {"station", node(R"("public_transport":"station","name":"S","description":"d","wikipedia":"en:S")"),
       make_place("S", "station", "", n, "Transit", "en:S", "", "d")},
      {"office", node(R"("office":"company","name":"O")"), make_place("O", "company", "", n, "Workplaces")},
      {"healthcare key", node(R"("healthcare":"physiotherapist","name":"P")"),
       make_place("P", "physiotherapist", "", n, "Healthcare")},
      {"building kind", node(R"("building":"house","name":"H")"),
       make_place("H", "building", "", n, "Other places")},
      {"no kind at all", node(R"("name":"Nothing")"), std::nullopt},
      {"no position", R"({"tags":{"amenity":"cafe","name":"Nowhere"}})", std::nullopt},
      {"invalid position", R"({"tags":{"amenity":"cafe"},"lat":91,"lon":0})", std::nullopt},
  };
  for (const Case& c : cases) {
    const Area area = build_ok(c.element);
    if (!c.place) {
      EXPECT_TRUE(area.places.empty()) << c.what;
      continue;
    }
    // A wrong count ends the whole test before the index below, and later rows then do not run.
    ASSERT_EQ(area.places.size(), 1u) << c.what;
    EXPECT_EQ(area.places[0], *c.place)
        << c.what << ": " << area.places[0].name << " / " << area.places[0].kind << " / "
        << area.places[0].street << " / " << area.places[0].group;
  }
}

TEST(OverpassSignals, AreCrossingsWithTrafficSignalsOrSignalsYes) {
  struct Case {
    const char* tags;
    bool signalized;
  };
  // Two conditions must hold: the kind is a crossing, from highway or railway, and one of the two
  // signal tags says so. In the second row crossing:signals=yes is enough even beside
  // crossing=uncontrolled.
  const Case cases[] = {
      {R"("highway":"crossing","crossing":"traffic_signals")", true},
      {R"("highway":"crossing","crossing":"uncontrolled","crossing:signals":"yes")", true},
      {R"("highway":"crossing","crossing:signals":"no")", false},
      {R"("highway":"crossing")", false},
      {R"("railway":"crossing","crossing":"traffic_signals")", true},
      {R"("highway":"traffic_signals","crossing":"traffic_signals")", false},  // not a crossing kind
  };
  for (const Case& c : cases) {
    const Area area = build_ok(node(c.tags));
    EXPECT_EQ(area.signalized_crossings.size(), c.signalized ? 1u : 0u) << c.tags;
    if (c.signalized) {
      EXPECT_EQ(area.signalized_crossings[0], (vl::Point{47.6001, -122.3301}));
    }
  }
}

TEST(OverpassPlaces, StayWithinTheRadiusInclusiveWhileRoadsDoNot) {
  // The radius is set to the measured distance itself, about 13.4 m, so the first check passes
  // only if the limit is inclusive; one centimetre less drops the place.
  const double d = vl::haversine_m(kLat, kLon, 47.6001, -122.3301);
  EXPECT_EQ(build_ok(node(R"("amenity":"cafe")"), d).places.size(), 1u);
  EXPECT_EQ(build_ok(node(R"("amenity":"cafe")"), d - 0.01).places.size(), 0u);
  const Area far = build_ok(
      R"({"tags":{"highway":"primary"},"geometry":[{"lat":48,"lon":-122.33},{"lat":48.1,"lon":-122.33}]})",
      10.0);
  EXPECT_EQ(far.roads.size(), 1u);
}

TEST(OverpassPlaces, AreNeitherSortedNorDeduplicated) {
  // B comes before A to reveal sorting, and the two B nodes share even their id and position to
  // reveal merging.
  const Area area =
      build_ok(node(R"("amenity":"cafe","name":"B")") + "," + node(R"("amenity":"cafe","name":"B")") + "," +
               node(R"("amenity":"bar","name":"A")"));
  ASSERT_EQ(area.places.size(), 3u);
  EXPECT_EQ(area.places[0], area.places[1]);
  EXPECT_EQ(area.places[2].name, "A");
}

// A server that answers with a huge string gets a failure text of ordinary
// length: the reader quotes the string's start, the remark is bounded.
TEST(OverpassReply, LongStringsInTheReplyGiveShortFailureTexts) {
  const std::string huge(1'000'000, 'x');
  const std::string quoted = std::string(40, 'x') + "\xE2\x80\xA6";
  struct Case {
    std::string reply, error;
  };
  // The column is counted from 1 and is that of the closing quote of the offending string. In the
  // second row 13 characters stand before the long string, so the quote is at 13 + 1000000 + 1 =
  // 1000014. In the third row the long name is accepted and the long lat fails.
  const Case cases[] = {
      {"\"" + huge + "\"",
       "invalid type: string \"" + quoted + "\", expected struct Response at line 1 column 1000002"},
      {R"({"elements":")" + huge + "\"}",
       "invalid type: string \"" + quoted + "\", expected a sequence at line 1 column 1000014"},
      {R"({"elements":[{"tags":{"name":")" + huge + R"("},"lat":")" + huge + "\"}]}",
       "invalid type: string \"" + quoted + "\", expected a number at line 1 column 2000041"},
  };
  for (const Case& c : cases) {
    const vl::Result<Area> area = vl::area_from_overpass("N", kLat, kLon, 800, c.reply);
    ASSERT_FALSE(area.ok());
    EXPECT_EQ(area.error(), c.error);
  }
  const vl::Result<Area> remark = vl::area_from_overpass(
      "N", kLat, kLon, 800, R"({"elements":[],"remark":")" + std::string(10'000, 'r') + "\"}");
  ASSERT_FALSE(remark.ok());
  // The fixed words take 37 characters, so with 262 from the remark and the ellipsis the whole
  // sentence comes to 300.
  EXPECT_EQ(remark.error(), "Map server returned incomplete data: " + std::string(262, 'r') + "\xE2\x80\xA6");
}

TEST(OverpassReply, NamesAndQuotesCarryNoControlCharacters) {
  // Names, streets, kinds and descriptions are spoken; a remark and a quoted
  // value reach a failure sentence.
  const Area area =
      build_ok(R"({"tags":{"highway":"residential","name":"Main\nStreet"},"nodes":[1,2],)"
               R"("geometry":[{"lat":47.6,"lon":-122.33},{"lat":47.7,"lon":-122.33}]},)" +
               node(R"("amenity":"cafe\u0007","name":"Corner\u001b[1m Cafe","addr:street":"Main\r\nStreet",)"
                    R"("description":"Good\u0085coffee")"));
  ASSERT_EQ(area.roads.size(), 1u);
  EXPECT_EQ(area.roads[0].name, "Main Street");
  ASSERT_EQ(area.places.size(), 1u);
  // Just the escape character becomes a space and the printable rest of the sequence stays.
  // Nothing is trimmed afterwards, hence the trailing space in the kind below, and a carriage
  // return with its line feed gives one space.
  EXPECT_EQ(area.places[0].name, "Corner [1m Cafe");
  EXPECT_EQ(area.places[0].kind, "cafe ");
  EXPECT_EQ(area.places[0].street, "Main Street");
  EXPECT_EQ(area.places[0].description, "Good coffee");
  EXPECT_EQ(vl::area_from_overpass("N", kLat, kLon, 800, R"({"elements":[],"remark":"runtime\nerror\u001b"})")
                .error(),
            "Map server returned incomplete data: runtime error ");
  // The column counts the raw reply, where the escape takes six characters: 13 up to the opening
  // quote, then 6 and 8, and the closing quote is the 28th.
  EXPECT_EQ(vl::area_from_overpass("N", kLat, kLon, 800, R"({"elements":"\u001b[31mbusy"})").error(),
            "invalid type: string \" [31mbusy\", expected a sequence at line 1 column 28");
}

TEST(OverpassReply, FailuresComeBackAsTheirTexts) {
  struct Case {
    std::string reply;
    std::string error_start;
  };
  // In the third row the missing field is reported although a remark is there, so the reply must
  // first be readable before its remark counts. An empty error_start matches any text and leaves
  // the check to the location test below.
  const Case cases[] = {
      {R"({"elements":[],"remark":""})", "Map server returned incomplete data: "},
      {R"({"elements":[],"remark":"runtime error: out of memory"})",
       "Map server returned incomplete data: runtime error: out of memory"},
      {R"({"remark":"x"})", "missing field `elements` at line 1 column"},
      {R"({"elements":[{"tags":{"name":5}}]})", "invalid type:"},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    const vl::Result<Area> area = vl::area_from_overpass("N", kLat, kLon, 800, c.reply);
    ASSERT_FALSE(area.ok()) << c.reply;
    EXPECT_EQ(area.error().substr(0, c.error_start.size()), c.error_start) << area.error();
    // Calling rfind at position 0 is a starts-with test. Errors from reading the JSON must name a
    // line and column; a server's remark has none.
    if (c.error_start.rfind("Map server", 0) != 0) {
      EXPECT_NE(area.error().find(" at line 1 column "), std::string::npos) << area.error();
    }
  }
  // The table compares just the start, so this line makes sure that nothing follows the prefix. An
  // empty remark is still a failure, while the null below counts as none.
  EXPECT_EQ(vl::area_from_overpass("N", kLat, kLon, 800, R"({"elements":[],"remark":""})").error(),
            "Map server returned incomplete data: ");
  const vl::Result<Area> empty =
      vl::area_from_overpass("N", kLat, kLon, 800, R"({"elements":[],"remark":null})");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->roads.empty() && empty->places.empty() && empty->signalized_crossings.empty());
}

TEST(TrimUnicodeSpace, RemovesWhiteSpaceOfEveryScriptAtBothEnds) {
  EXPECT_EQ(vl::trim_unicode_space(" \t\n12 b\u2003"), "12 b");
  EXPECT_EQ(vl::trim_unicode_space("\u3000\u00a0"), "");
  EXPECT_EQ(vl::trim_unicode_space("\u00e9t\u00e9"), "\u00e9t\u00e9");
}

}  // namespace
