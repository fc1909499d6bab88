#pragma once

// The neighbourhood builder for Soundscape map tiles: each tile's GeoJSON
// features are rewritten into the elements of an Overpass reply, so that
// tiles and Overpass replies pass through one set of rules.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "map/records.hpp"

namespace vl {

inline constexpr double kTileAreaRadiusM = 800.0;
inline constexpr std::uint8_t kDownloadedAreaVersion = 9;

// The node id of a road point in a tile: the coordinates shifted to be
// positive and rounded to millionths of a degree, latitude in the high bits.
// Points that agree to a millionth of a degree share an id, which is how
// roads of different features and tiles meet in a corner.
std::uint64_t tile_node_id(double lat, double lon);

// The centre of the bounding box of a ring's usable positions ([lon, lat,
// ...] arrays with a valid point); none when the ring is not an array or has
// no usable position.
std::optional<Point> ring_bbox_center(const json::Value& ring);

// The tiles' texts, in download order, to an Area of radius 800 m around
// (lat, lon), version 9, with places of the same name at the same position
// (to 5 decimals) kept once. One bad tile fails the whole call: a tile that
// is not JSON gives the reader's text, one without a `features` array
// "Invalid Soundscape tile response", a property that is not text the
// reader's text about the rewritten reply. Features of another shape are
// skipped.
Result<Area> area_from_soundscape_tiles(std::string name, double lat, double lon,
                                        std::span<const std::string> tiles);

}  // namespace vl
