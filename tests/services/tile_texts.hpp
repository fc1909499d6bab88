#pragma once

// Generated Soundscape tiles: each holds one street inside the tile, named
// "Road {x}-{y}", so a grid of them converts to one road per tile.

#include <cmath>
#include <string>

#include "common/format.hpp"
#include "services/neighborhood_download.hpp"

namespace vl::testing {

inline std::string tile_path(const TileIndex& t) {
  return "/tiles/16/" + std::to_string(t.x) + "/" + std::to_string(t.y) + ".json";
}

inline std::string tile_text(const TileIndex& t) {
  const double pi = 3.14159265358979323846;
  auto lon = [](double x) { return x / 65536.0 * 360.0 - 180.0; };
  auto lat = [pi](double y) { return std::atan(std::sinh(pi * (1.0 - 2.0 * y / 65536.0))) * 180.0 / pi; };
  auto position = [&](double fx, double fy) {
    return "[" + format_shortest(lon(t.x + fx)) + "," + format_shortest(lat(t.y + fy)) + "]";
  };
  return R"({"type":"FeatureCollection","features":[{"feature_type":"highway","feature_value":"residential",)"
         R"("properties":{"name":"Road )" +
         std::to_string(t.x) + "-" + std::to_string(t.y) +
         R"("},"geometry":{"type":"LineString","coordinates":[)" + position(0.2, 0.3) + "," +
         position(0.8, 0.3) + "]}}]}";
}

}  // namespace vl::testing
