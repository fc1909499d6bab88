/*
 * Checks how vl::area_from_soundscape_tiles turns the texts of map tiles into one Area of roads
 * and places. Most tests build small tiles from the tile and feature helpers, pass them through
 * from_tiles with a fixed centre, and inspect the roads, places and crossings that come out. The
 * last test uses a generated grid of 25 tiles to check that roads cut at tile edges join again
 * through equal node ids. Coordinates in the tile texts are longitude first, while Point is
 * latitude first, so the expected values look swapped beside their input.
 */
#include "map/soundscape_tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "map/position_texts.hpp"
#include "map/tile_grid.hpp"

namespace {

using vl::Area;
using vl::Place;
using vl::Point;
using vl::Result;

// The centre of the requested area. Places farther than 800 m from it are dropped, so test
// features meant to survive as places must keep their centre near these values.
constexpr double kLat = 47.6, kLon = -122.33;

Result<Area> from_tiles(std::vector<std::string> tiles) {
  return vl::area_from_soundscape_tiles("Tiles", kLat, kLon, tiles);
}

// One tile holding the given features.
std::string tile(const std::string& features) { return R"({"features":[)" + features + "]}"; }

// Pastes its arguments into the text without escaping. The type and value are put in quotes here,
// while properties and geometry must already be JSON, which lets a test pass malformed or
// unexpected content on purpose.
std::string feature(const std::string& type, const std::string& value, const std::string& properties,
                    const std::string& geometry) {
  return R"({"feature_type":")" + type + R"(","feature_value":")" + value + R"(","properties":)" +
         properties + R"(,"geometry":)" + geometry + "}";
}

// Returns the first match, or null if there is none. The pointer refers into the area's own list,
// so it is valid only while that area lives and its places are not changed.
const Place* place_named(const Area& area, std::string_view name) {
  for (const Place& p : area.places) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Covers tiles of the wrong shape, text that ends too early, and properties whose value is not a
// string. Each of them fails the call instead of being skipped.
TEST(SoundscapeTiles, OneBadTileFailsTheWholeCall) {
  const std::string good = tile(
      feature("amenity", "cafe", R"({"name":"Cup"})", R"({"type":"Point","coordinates":[-122.33,47.6]})"));
  struct Case {
    std::string bad, error;
    bool exact;  // else the error starts with it and ends with the position
  } cases[] = {
      {R"({"features": {}})", "Invalid Soundscape tile response", true},
      {"[]", "Invalid Soundscape tile response", true},
      {R"({"type":"FeatureCollection"})", "Invalid Soundscape tile response", true},
      {R"({"features": [)", "EOF while parsing a list at line 1 column 14", true},
      {tile(feature("highway", "residential", R"({"name":"Main","layer":1})",
                    R"({"type":"LineString","coordinates":[[-122.33,47.6],[-122.331,47.601]]})")),
       "invalid type: integer `1`, expected a string at line 1 column ", false},
      // A huge text beside the bad property stays out of the failure.
      {tile(feature("amenity", "cafe", R"({"name":")" + std::string(1'000'000, 'x') + R"(","layer":[]})",
                    R"({"type":"Point","coordinates":[-122.33,47.6]})")),
       "invalid type: sequence, expected a string at line 1 column ", false},
  };
  for (const Case& c : cases) {
    // The good tile comes first, so its place has already been offered when the bad one is met;
    // the call must still give an error and not a partial area.
    Result<Area> area = from_tiles({good, c.bad});
    ASSERT_FALSE(area.ok()) << c.bad;
    if (c.exact) {
      EXPECT_EQ(area.error(), c.error);
    } else {
      // The column depends on the length of the generated tile, so only the text before it is
      // compared.
      EXPECT_EQ(area.error().substr(0, c.error.size()), c.error);
      // With a million-character name in the same tile, this bound shows that the message does not
      // quote the surrounding properties.
      EXPECT_LT(area.error().size(), 100u);
    }
  }
}

// No tiles is a valid input: the area still carries its name, centre, version and radius, and only
// the lists are empty.
TEST(SoundscapeTiles, NoTilesGiveAnEmptyDownloadedArea) {
  Result<Area> area = from_tiles({});
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->name, "Tiles");
  EXPECT_EQ(area->version, 9);
  EXPECT_EQ(area->center, (Point{kLat, kLon}));
  EXPECT_EQ(area->radius, 800.0);
  EXPECT_TRUE(area->roads.empty());
  EXPECT_TRUE(area->places.empty());
}

TEST(SoundscapeTiles, NodeIdsComeFromTheRoundedCoordinates) {
  // The id packs both coordinates as whole millionths of a degree, latitude + 90 in the high bits
  // and longitude + 180 in the low 29. Here that is 137600000 * 2^29 + 57670000 =
  // 73873437548870000.
  EXPECT_EQ(vl::tile_node_id(47.6, -122.33), 73873437548870000u);
  // 7812.5 millionths (exact in binary) rounds away from zero, not to even;
  // a third of a millionth does not change the id.
  EXPECT_EQ(vl::tile_node_id(-89.9921875, -179.9921875), (std::uint64_t{7813} << 29) | 7813u);
  // A latitude below -90 and a longitude that is not a number both count as 0 instead of spilling
  // into the other half of the id.
  EXPECT_EQ(vl::tile_node_id(-95.0, std::nan("")), 0u);
  EXPECT_EQ(vl::tile_node_id(47.6000003, -122.3300004), vl::tile_node_id(47.6, -122.33));
  // One millionth of a degree is the smallest step that the id tells apart.
  EXPECT_NE(vl::tile_node_id(47.600001, -122.33), vl::tile_node_id(47.6, -122.33));
  // The longitude part is at most 360000000, which is below 2^29 = 536870912, so it cannot reach
  // the latitude bits.
  EXPECT_EQ(vl::tile_node_id(85.0, 180.0), (std::uint64_t{175000000} << 29) | 360000000u);
}

// A position is dropped when its latitude is out of range, when it has fewer than two values or
// when one is not a number; a third value is ignored. "Lone" keeps a single point after that, too
// few for a road, so three lines give two roads.
TEST(SoundscapeTiles, HighwayLinesBecomeRoadsWithUsablePointsOnly) {
  Result<Area> area = from_tiles({tile(
      feature("highway", "residential", R"({"name":"Main"})",
              R"({"type":"LineString","coordinates":[[-122.33,47.6],[-122.33,95],[-122.331,47.601,12.5],[1],)"
              R"(["x",47.6],[-122.332,47.602]]})") +
      "," +
      feature("highway", "primary", R"({"highway":"secondary"})",
              R"({"type":"LineString","coordinates":[[-122,47],[-122,48]]})") +
      "," +
      feature("highway", "footway", R"({"name":"Lone"})",
              R"({"type":"LineString","coordinates":[[-122.33,47.6],[-122.33,-86]]})") +
      "," +
      feature("highway", "crossing", R"({"crossing":"traffic_signals"})",
              R"({"type":"Point","coordinates":[-122.3301,47.6001]})"))});
  ASSERT_TRUE(area.ok()) << area.error();
  ASSERT_EQ(area->roads.size(), 2u);

  const vl::Road& main = area->roads[0];
  EXPECT_EQ(main.name, "Main");
  EXPECT_EQ(main.highway, "residential");
  const std::vector<Point> kept = {{47.6, -122.33}, {47.601, -122.331}, {47.602, -122.332}};
  EXPECT_EQ(main.points, kept);
  // Nodes and points run in parallel: each kept point has its id at the same index, and a dropped
  // position leaves no gap in either list.
  EXPECT_EQ(main.nodes,
            (std::vector<std::uint64_t>{vl::tile_node_id(47.6, -122.33), vl::tile_node_id(47.601, -122.331),
                                        vl::tile_node_id(47.602, -122.332)}));

  // Beyond 800 m, written in whole degrees, and the class from the
  // properties wins over the feature value.
  EXPECT_EQ(area->roads[1].points, (std::vector<Point>{{47, -122}, {48, -122}}));
  EXPECT_EQ(area->roads[1].highway, "secondary");
  // This road has no name property, so its class stands in as the name.
  EXPECT_EQ(area->roads[1].name, "secondary");

  // A highway point is a place (here a signalized crossing), never a road.
  ASSERT_EQ(area->places.size(), 1u);
  EXPECT_EQ(area->places[0].kind, "crossing");
  EXPECT_EQ(area->signalized_crossings, (std::vector<Point>{{47.6001, -122.3301}}));
}

TEST(SoundscapeTiles, OtherFeaturesGetOneCentreByGeometry) {
  struct Case {
    std::string name, type, value, geometry;
    // "Far point" has none because 47.6081 is 0.0081 degrees north of the centre, about 900 m and
    // so beyond the 800 m radius.
    std::optional<Point> center;  // none: the feature gives no place
  } cases[] = {
      {"Point", "amenity", "cafe", R"({"type":"Point","coordinates":[-122.3301,47.6002]})",
       Point{47.6002, -122.3301}},
      {"Far point", "amenity", "cafe", R"({"type":"Point","coordinates":[-122.33,47.6081]})", std::nullopt},
      {"Polygon", "leisure", "park",
       R"({"type":"Polygon","coordinates":[[[-122.334,47.6],[-122.330,47.602],[-122.332,47.601],[-122.334,95]],)"
       R"([[-122.5,47.5],[-122.1,47.7]]]})",
       Point{47.601, -122.332}},
      {"MultiPolygon", "leisure", "park",
       R"({"type":"MultiPolygon","coordinates":[[[[-122.334,47.6],[-122.330,47.602]]],[[[-122.3,47.61]]]]})",
       Point{47.601, -122.332}},
      {"Stream of five", "waterway", "stream",
       R"({"type":"LineString","coordinates":[[-122.31,47.6],[-122.32,47.6],[-122.33,47.601],[-122.34,47.6],[-122.35,47.6]]})",
       Point{47.601, -122.33}},
      {"Stream of two", "waterway", "stream",
       R"({"type":"LineString","coordinates":[[-122.31,47.6],[-122.3302,47.6003]]})",
       Point{47.6003, -122.3302}},
      {"Unusable middle", "waterway", "stream",
       R"({"type":"LineString","coordinates":[[-122.33,47.6],[-122.33,91],[-122.33,47.6]]})", std::nullopt},
      {"Ring without usable positions", "leisure", "park",
       R"({"type":"Polygon","coordinates":[[[-122.33],[-200,47.6]]]})", std::nullopt},
      {"Empty polygon", "leisure", "park", R"({"type":"Polygon","coordinates":[]})", std::nullopt},
      {"Empty multipolygon part", "leisure", "park", R"({"type":"MultiPolygon","coordinates":[[]]})",
       std::nullopt},
      {"Unsupported geometry", "amenity", "cafe", R"({"type":"MultiPoint","coordinates":[[-122.33,47.6]]})",
       std::nullopt},
      {"No geometry type", "amenity", "cafe", R"({"coordinates":[-122.33,47.6]})", std::nullopt},
      {"Intersection marker", "amenity", "gd_intersection",
       R"({"type":"Point","coordinates":[-122.33,47.6]})", std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case gets a tile of its own, so a place found can only come from that case.
    Result<Area> area =
        from_tiles({tile(feature(c.type, c.value, R"({"name":")" + c.name + R"("})", c.geometry))});
    ASSERT_TRUE(area.ok()) << c.name << ": " << area.error();
    EXPECT_TRUE(area->roads.empty()) << c.name;
    // Geometry that yields no centre is not an error: the call has succeeded by now and the
    // feature is merely left out.
    if (!c.center) {
      EXPECT_TRUE(area->places.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(area->places.size(), 1u) << c.name;
    EXPECT_EQ(area->places[0].name, c.name);
    EXPECT_EQ(area->places[0].point, *c.center) << c.name;
  }
}

// Six entries give three places. A property named like the feature type overrides the feature
// value, so "Plate" is a restaurant, and properties that are not an object count as none, which
// leaves "bakery" to serve as the name. Entries with no text feature_value, or that are not
// objects, are skipped without failing the tile.
TEST(SoundscapeTiles, PropertiesBecomeTheTagsAndKeepTheirOwnKind) {
  // The three places share this position and are still kept apart, because their names differ.
  const std::string point = R"({"type":"Point","coordinates":[-122.3301,47.6002]})";
  Result<Area> area = from_tiles({tile(
      feature("amenity", "cafe", R"({"name":"Cup","addr:street":"Pike Street","wikidata":"Q1"})", point) +
      "," + feature("amenity", "cafe", R"({"name":"Plate","amenity":"restaurant"})", point) + "," +
      feature("shop", "bakery", R"("not an object")", point) + "," +
      R"({"feature_type":"amenity","geometry":{"type":"Point","coordinates":[-122.33,47.6]}},)" +
      R"({"feature_type":"amenity","feature_value":7,"geometry":{"type":"Point","coordinates":[-122.33,47.6]}},)" +
      R"("not a feature")")});
  ASSERT_TRUE(area.ok()) << area.error();
  ASSERT_EQ(area->places.size(), 3u);
  EXPECT_EQ(area->places[0].kind, "cafe");
  EXPECT_EQ(area->places[0].street, "Pike Street");
  EXPECT_EQ(area->places[0].wikidata, "Q1");
  EXPECT_EQ(area->places[0].group, "Food and drink");
  EXPECT_EQ(area->places[1].kind, "restaurant");
  EXPECT_EQ(area->places[2].name, "bakery");
  EXPECT_EQ(area->places[2].group, "Shopping");
}

// A place is a repeat when its name matches and its position is nearly the same. An offset of 4
// millionths of a degree in latitude still merges the two "Cup" entries, although their node ids
// would differ, while 10 millionths keeps both "Mug" entries. "Cup" and "Mug" at one position stay
// separate.
TEST(SoundscapeTiles, RepeatedPlacesAreKeptOnce) {
  // The position is given as text, longitude first, so that its exact digits reach the tile.
  auto cafe = [](const std::string& name, const std::string& lon_lat) {
    return feature("amenity", "cafe", R"({"name":")" + name + R"("})",
                   R"({"type":"Point","coordinates":[)" + lon_lat + "]}");
  };
  const std::string road =
      feature("highway", "residential", R"({"name":"Main"})",
              R"({"type":"LineString","coordinates":[[-122.33,47.6],[-122.331,47.601]]})");
  Result<Area> area = from_tiles({
      tile(cafe("Cup", "-122.33,47.6") + "," + cafe("Mug", "-122.33,47.6") + "," + road),
      tile(cafe("Cup", "-122.330001,47.600004") + "," + cafe("Mug", "-122.33,47.60001") + "," + road),
  });
  ASSERT_TRUE(area.ok()) << area.error();
  ASSERT_EQ(area->places.size(), 3u);
  EXPECT_EQ(area->places[0].name, "Cup");
  EXPECT_EQ(area->places[0].point, (Point{47.6, -122.33}));  // the first occurrence survives
  EXPECT_EQ(area->places[1].name, "Mug");
  EXPECT_EQ(area->places[2].name, "Mug");
  EXPECT_EQ(area->places[2].point, (Point{47.60001, -122.33}));
  EXPECT_EQ(area->roads.size(), 2u);  // roads are never merged
}

TEST(SoundscapeTiles, GridOfTilesJoinsRoadsAcrossTileEdges) {
  const vl::test::TileGrid grid = vl::test::make_tile_grid({kLat, kLon});
  ASSERT_EQ(grid.tiles.size(), 25u);
  Result<Area> area = vl::area_from_soundscape_tiles("Grid", kLat, kLon, grid.tiles);
  ASSERT_TRUE(area.ok()) << area.error();

  // 25 lanes, two pieces of Harbour Street, Quay Road; no intersection marker.
  EXPECT_EQ(area->roads.size(), 28u);
  // These point into the area's road list, which is not changed for the rest of the test.
  std::vector<const vl::Road*> harbour, quay;
  for (const vl::Road& r : area->roads) {
    if (r.name == "Harbour Street") harbour.push_back(&r);
    if (r.name == "Quay Road") quay.push_back(&r);
  }
  ASSERT_EQ(harbour.size(), 2u);
  ASSERT_EQ(quay.size(), 1u);
  const std::uint64_t edge = vl::tile_node_id(grid.harbour_edge.lat, grid.harbour_edge.lon);
  // Roads keep the order of the tiles, so the piece from column 2 comes before the one from column
  // 3. The first must end and the second begin at the cut point, which both tiles contain.
  EXPECT_EQ(harbour[0]->nodes.back(), edge);
  EXPECT_EQ(harbour[1]->nodes.front(), edge);
  // Index 1 of the first Harbour Street piece is the corner where Quay Road ends. Both tiles write
  // the same coordinates there, so the ids match and the two roads are connected.
  EXPECT_EQ(quay[0]->nodes.back(), harbour[0]->nodes[1]);
  // Quay Road comes from the tile to the north, Harbour Street from the centre tile.
  const auto corner = vl::corner_description(*area, grid.quay_corner.lat, grid.quay_corner.lon);
  ASSERT_TRUE(corner.has_value());
  EXPECT_EQ(corner->text, "At corner of Quay Road and Harbour Street");
  // The two pieces of one street meet at the edge without making a corner.
  EXPECT_EQ(vl::current_street_text(*area, grid.harbour_edge.lat, grid.harbour_edge.lon),
            "On Harbour Street");

  // The park is present in two tiles but must be listed once. This stops the test unless there is
  // exactly one, so the lookup below cannot return null.
  ASSERT_EQ(std::count_if(area->places.begin(), area->places.end(),
                          [](const Place& p) { return p.name == "Harbour Park"; }),
            1);
  EXPECT_EQ(place_named(*area, "Harbour Park")->point, grid.park_center);
}

}  // namespace
