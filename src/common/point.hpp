#pragma once

namespace vl {

// A position in degrees (64-bit floats). Valid when both are finite, the
// latitude within -85..85 and the longitude within -180..180, bounds included.
struct Point {
  double lat = 0.0;
  double lon = 0.0;

  friend bool operator==(const Point&, const Point&) = default;
};

bool is_valid(const Point& p);

}  // namespace vl
