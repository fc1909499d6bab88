/*
 * Turns Soundscape tiles, which are GeoJSON texts, into one Area. The features of all tiles are
 * rewritten into a single reply in Overpass form, which area_from_overpass then reads, so tile
 * data follows the same rules as an Overpass reply. Highway lines keep their full geometry and get
 * node ids made from their coordinates; other usable features shrink to one center point. Places
 * that repeat are removed at the end, once the area exists.
 */
#include "map/soundscape_tiles.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/numeric.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace {

constexpr std::string_view kInvalidTile = "Invalid Soundscape tile response";

std::uint64_t scaled_coordinate(double degrees_from_zero) {
  return saturating_cast<std::uint64_t>(round_half_away(degrees_from_zero * 1000000.0));
}

// A GeoJSON position: longitude first, latitude second, further numbers ignored.
std::optional<Point> usable_position(const json::Value& v) {
  const json::Array* a = v.as_array();
  if (a == nullptr || a->size() < 2) return std::nullopt;
  // GeoJSON puts longitude first while Point takes latitude first, so [-0.1, 51.5] becomes
  // Point{51.5, -0.1}.
  std::optional<double> lat = (*a)[1].to_double();
  std::optional<double> lon = (*a)[0].to_double();
  if (!lat || !lon) return std::nullopt;
  Point p{*lat, *lon};
  if (!is_valid(p)) return std::nullopt;
  return p;
}

// Null passes straight through, so calls can be nested: for a MultiPolygon the inner call gives
// the first polygon and the outer call its first ring, which in GeoJSON is the outer boundary.
const json::Value* first_of_non_empty(const json::Value* v) {
  if (v == nullptr) return nullptr;
  const json::Array* a = v->as_array();
  if (a == nullptr || a->empty()) return nullptr;
  return &a->front();
}

void write_point(json::Writer& w, const Point& p) {
  w.raw("{\"lat\":");
  w.number(p.lat);
  w.raw(",\"lon\":");
  w.number(p.lon);
  w.raw('}');
}

// Copies the properties and adds the feature's type as a tag only if they lack that key, so a
// value in the properties wins. Type "amenity" with value "cafe" and properties {"name":"X"} gives
// {"name":"X","amenity":"cafe"}.
void write_tags(json::Writer& w, const json::Value* properties, std::string_view type,
                const std::string& value) {
  w.raw('{');
  bool first = true;
  bool has_type = false;
  if (const json::Object* members = properties ? properties->as_object() : nullptr) {
    for (const json::Member& m : *members) {
      w.key(m.key, first);
      first = false;
      json::write_value(w, m.value);
      has_type = has_type || m.key == type;
    }
  }
  if (!has_type) {
    w.key(type, first);
    w.string(value);
  }
  w.raw('}');
}

// Appends the element of one feature to `elements`, or nothing when the
// feature is skipped. `first` tells whether a comma is needed.
void append_element(json::Writer& w, const json::Value& feature, bool& first) {
  if (!feature.is_object()) return;
  const json::Value* type_value = feature.find("feature_type");
  const json::Value* value_value = feature.find("feature_value");
  const std::string* type = type_value ? type_value->as_string() : nullptr;
  const std::string* value = value_value ? value_value->as_string() : nullptr;
  if (type == nullptr || value == nullptr || *value == "gd_intersection") return;

  const json::Value* geometry = feature.find("geometry");
  const json::Value* kind_value = geometry ? geometry->find("type") : nullptr;
  const std::string* kind_text = kind_value ? kind_value->as_string() : nullptr;
  const std::string_view kind = kind_text ? std::string_view(*kind_text) : std::string_view();
  const json::Value* coordinates = geometry ? geometry->find("coordinates") : nullptr;

  std::vector<Point> line;
  std::optional<Point> center;
  if (kind == "LineString" && *type == "highway") {
    const json::Array* positions = coordinates ? coordinates->as_array() : nullptr;
    if (positions == nullptr) return;
    for (const json::Value& pos : *positions) {
      if (std::optional<Point> p = usable_position(pos)) line.push_back(*p);
    }
    // Unusable positions were dropped above and their neighbours joined, so a road is kept as long
    // as two points remain.
    if (line.size() < 2) return;
  } else if (kind == "LineString") {
    const json::Array* positions = coordinates ? coordinates->as_array() : nullptr;
    if (positions == nullptr || positions->empty()) return;
    // The middle vertex stands for the whole line: index 2 of four or five positions. If that one
    // is unusable the feature is skipped; no other vertex is tried.
    center = usable_position((*positions)[positions->size() / 2]);
  } else if (kind == "Point") {
    if (coordinates) center = usable_position(*coordinates);
  } else if (kind == "Polygon") {
    if (const json::Value* ring = first_of_non_empty(coordinates)) center = ring_bbox_center(*ring);
  } else if (kind == "MultiPolygon") {
    if (const json::Value* ring = first_of_non_empty(first_of_non_empty(coordinates))) {
      center = ring_bbox_center(*ring);
    }
  } else {
    return;
  }
  // This check must come before the comma and the opening brace, because text already given to the
  // writer is not taken back.
  if (line.empty() && !center) return;

  if (!first) w.raw(',');
  first = false;
  w.raw("{\"tags\":");
  write_tags(w, feature.find("properties"), *type, *value);
  // Both lists run over the same line, so nodes[i] belongs to geometry[i], as Road expects.
  if (!line.empty()) {
    w.raw(",\"nodes\":[");
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i) w.raw(',');
      w.number(tile_node_id(line[i].lat, line[i].lon));
    }
    w.raw("],\"geometry\":[");
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i) w.raw(',');
      write_point(w, line[i]);
    }
    w.raw(']');
  } else {
    w.raw(",\"center\":");
    write_point(w, *center);
  }
  w.raw('}');
}

// Two places are the same when name and coordinates to five decimals agree, about a metre of
// latitude; kind is not compared. The first one stays and the order is kept. Survivors move
// forward in place, which is sound because kept never passes i and the key is built before the
// move.
void remove_repeated_places(std::vector<Place>& places) {
  std::unordered_set<std::string> seen;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    std::string key = p.name + ':' + format_fixed(p.point.lat, 5) + ':' + format_fixed(p.point.lon, 5);
    if (!seen.insert(std::move(key)).second) continue;
    if (kept != i) places[kept] = std::move(places[i]);
    ++kept;
  }
  places.resize(kept);
}

}  // namespace

std::uint64_t tile_node_id(double lat, double lon) {
  // Lines that meet at the same coordinates get the same id, and a shared id is what makes a
  // corner. Coordinates count in millionths of a degree: longitude reaches at most 360,000,000,
  // below 2^29 = 536,870,912, so it never spills into the latitude bits above it.
  return (scaled_coordinate(lat + 90.0) << 29) | scaled_coordinate(lon + 180.0);
}

std::optional<Point> ring_bbox_center(const json::Value& ring) {
  const json::Array* positions = ring.as_array();
  if (positions == nullptr) return std::nullopt;
  bool any = false;
  double min_lat = 0, max_lat = 0, min_lon = 0, max_lon = 0;
  for (const json::Value& pos : *positions) {
    std::optional<Point> p = usable_position(pos);
    if (!p) continue;
    // The first usable position sets the box; starting from the zeros would stretch every box to
    // latitude 0, longitude 0.
    if (!any) {
      min_lat = max_lat = p->lat;
      min_lon = max_lon = p->lon;
      any = true;
      continue;
    }
    min_lat = std::min(min_lat, p->lat);
    max_lat = std::max(max_lat, p->lat);
    min_lon = std::min(min_lon, p->lon);
    max_lon = std::max(max_lon, p->lon);
  }
  if (!any) return std::nullopt;
  // The middle of the box, not the mean of the vertices, so the closing vertex that repeats the
  // first has no pull. Latitudes 10 to 12 and longitudes 20 to 24 give 11, 22.
  return Point{(min_lat + max_lat) / 2.0, (min_lon + max_lon) / 2.0};
}

Result<Area> area_from_soundscape_tiles(std::string name, double lat, double lon,
                                        std::span<const std::string> tiles) {
  std::string reply;
  json::Writer w(reply);
  w.raw("{\"elements\":[");
  bool first = true;
  for (const std::string& text : tiles) {
    Result<json::Value> tile = json::parse(text);
    // One unreadable tile fails the whole call, so the caller never gets an area with a silent
    // gap.
    if (!tile) return make_error(tile.error());
    const json::Value* features = tile->find("features");
    if (features == nullptr || !features->is_array()) return make_error(std::string(kInvalidTile));
    for (const json::Value& feature : *features->as_array()) append_element(w, feature, first);
  }
  w.raw("]}");

  Result<Area> area = area_from_overpass(std::move(name), lat, lon, kTileAreaRadiusM, reply);
  if (!area) return area;
  // Set after the conversion so that it replaces whatever version the area came back with.
  area->version = kDownloadedAreaVersion;
  remove_repeated_places(area->places);
  return area;
}

}  // namespace vl
