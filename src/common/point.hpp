#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vl {

namespace json {
class Reader;
class Writer;
}  // namespace json

// A position in degrees (64-bit floats). Valid when both are finite, the
// latitude within -85..85 and the longitude within -180..180, bounds included.
struct Point {
  double lat = 0.0;
  double lon = 0.0;

  friend bool operator==(const Point&, const Point&) = default;
};

bool is_valid(const Point& p);

// JSON form: {"lat":..,"lon":..}, a non-finite coordinate as null. Reading
// takes that object (keys in any order, others skipped) or an array of
// exactly two numbers, latitude first; null is refused; no range is tested.
void write_point(const Point& p, std::string& out);
Result<Point> read_point(std::string_view text);
[[nodiscard]] bool read_value(json::Reader& r, Point& out);
void write_value(json::Writer& w, const Point& p);

}  // namespace vl
