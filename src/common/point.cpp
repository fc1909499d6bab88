/*
 * Converts Point to and from JSON through a single record description, so reading and writing
 * share the same key names. The range test stands apart in is_valid.
 */
#include "common/point.hpp"

#include <cmath>

#include "common/json_record.hpp"

namespace vl {

namespace {

constexpr auto kPointRecord =
    json::record<Point>("Point", json::field<&Point::lat>("lat"), json::field<&Point::lon>("lon"));

}  // namespace

bool is_valid(const Point& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && p.lat >= -85.0 && p.lat <= 85.0 && p.lon >= -180.0 &&
         p.lon <= 180.0;
}

// No range test happens here; a caller that needs a valid position must call is_valid on the
// result.
bool read_value(json::Reader& r, Point& out) { return json::read_record(r, kPointRecord, out); }

void write_value(json::Writer& w, const Point& p) { json::write_record(w, kPointRecord, p); }

void write_point(const Point& p, std::string& out) { json::write_document(p, out); }

Result<Point> read_point(std::string_view text) { return json::read_document<Point>(text); }

}  // namespace vl
