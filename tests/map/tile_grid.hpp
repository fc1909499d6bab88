#pragma once

// A generated 5 x 5 grid of zoom-16 Soundscape tiles around one point, as a
// download would fetch them (row by row from the north-west). Every tile has
// a lane of its own and a gd_intersection marker. Around the centre tile
// (column 2, row 2):
//   - "Harbour Street" runs east across the edge into tile (3, 2), cut at the
//     edge into one piece per tile, the cut point in both;
//   - "Quay Road" comes only in tile (2, 1), the row to the north, and runs
//     south across the row edge to end on a point of Harbour Street's piece
//     of tile (2, 2): a corner of roads from two different tiles;
//   - "Harbour Park" straddles the column edge and comes in both tiles.

#include <cmath>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "common/point.hpp"

namespace vl::test {

struct TileBounds {
  double north = 0, south = 0, west = 0, east = 0;
  Point at(double fraction_south, double fraction_east) const {
    return {north + (south - north) * fraction_south, west + (east - west) * fraction_east};
  }
};

struct TileGrid {
  Point center;
  std::vector<std::string> tiles;  // 25 texts, row by row
  Point harbour_edge;              // Harbour Street at the column edge
  Point quay_corner;               // where Quay Road meets Harbour Street
  Point park_center;
};

inline constexpr int kTileZoom = 16;

inline double tile_lon(int x) { return x / std::ldexp(1.0, kTileZoom) * 360.0 - 180.0; }
inline double tile_lat(int y) {
  const double pi = 3.14159265358979323846;
  return std::atan(std::sinh(pi * (1.0 - 2.0 * y / std::ldexp(1.0, kTileZoom)))) * 180.0 / pi;
}
inline int tile_x(double lon) {
  return static_cast<int>(std::floor((lon + 180.0) / 360.0 * std::ldexp(1.0, kTileZoom)));
}
inline int tile_y(double lat) {
  const double pi = 3.14159265358979323846;
  const double r = lat * pi / 180.0;
  return static_cast<int>(
      std::floor((1.0 - std::asinh(std::tan(r)) / pi) / 2.0 * std::ldexp(1.0, kTileZoom)));
}

inline std::string position(const Point& p) {
  return "[" + format_shortest(p.lon) + "," + format_shortest(p.lat) + "]";
}

inline std::string line_feature(const std::string& value, const std::string& name,
                                const std::vector<Point>& points) {
  std::string coords;
  for (const Point& p : points) coords += (coords.empty() ? "" : ",") + position(p);
  return R"({"feature_type":"highway","feature_value":")" + value + R"(","properties":{"name":")" + name +
         R"("},"geometry":{"type":"LineString","coordinates":[)" + coords + "]}}";
}

inline TileGrid make_tile_grid(const Point& center) {
  TileGrid grid;
  grid.center = center;
  const int cx = tile_x(center.lon), cy = tile_y(center.lat);
  auto bounds = [&](int col, int row) {
    const int x = cx - 2 + col, y = cy - 2 + row;
    return TileBounds{tile_lat(y), tile_lat(y + 1), tile_lon(x), tile_lon(x + 1)};
  };
  const TileBounds middle = bounds(2, 2), east = bounds(3, 2);
  const double street_lat = middle.at(0.5, 0).lat;
  grid.harbour_edge = {street_lat, middle.east};
  grid.quay_corner = {street_lat, middle.at(0, 0.75).lon};
  const Point park_ring[] = {{street_lat + 0.0004, middle.east - 0.0005},
                             {street_lat + 0.0004, middle.east + 0.0005},
                             {street_lat + 0.0010, middle.east + 0.0005},
                             {street_lat + 0.0010, middle.east - 0.0005}};
  grid.park_center = {(park_ring[0].lat + park_ring[2].lat) / 2.0,
                      (park_ring[0].lon + park_ring[1].lon) / 2.0};
  std::string park_coords;
  for (const Point& p : park_ring) park_coords += (park_coords.empty() ? "" : ",") + position(p);
  const std::string park =
      R"({"feature_type":"leisure","feature_value":"park","properties":{"name":"Harbour Park"},)"
      R"("geometry":{"type":"Polygon","coordinates":[[)" +
      park_coords + "]]}}";

  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 5; ++col) {
      const TileBounds b = bounds(col, row);
      std::vector<std::string> features;
      features.push_back(line_feature("service", "Lane " + std::to_string(row) + "-" + std::to_string(col),
                                      {b.at(0.2, 0.2), b.at(0.2, 0.4)}));
      features.push_back(R"({"feature_type":"highway","feature_value":"gd_intersection",)"
                         R"("geometry":{"type":"Point","coordinates":)" +
                         position(b.at(0.2, 0.2)) + "}}");
      if (row == 2 && col == 2) {
        features.push_back(
            line_feature("residential", "Harbour Street",
                         {{street_lat, b.at(0, 0.3).lon}, grid.quay_corner, grid.harbour_edge}));
        features.push_back(park);
      }
      if (row == 2 && col == 3) {
        features.push_back(
            line_feature("residential", "Harbour Street", {grid.harbour_edge, east.at(0.5, 0.4)}));
        features.push_back(park);
      }
      if (row == 1 && col == 2) {
        features.push_back(line_feature("residential", "Quay Road", {b.at(0.5, 0.75), grid.quay_corner}));
      }
      std::string text = R"({"type":"FeatureCollection","features":[)";
      for (std::size_t i = 0; i < features.size(); ++i) text += (i ? "," : "") + features[i];
      grid.tiles.push_back(text + "]}");
    }
  }
  return grid;
}

}  // namespace vl::test
