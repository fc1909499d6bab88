#include "common/point.hpp"

#include <cmath>

namespace vl {

bool is_valid(const Point& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && p.lat >= -85.0 && p.lat <= 85.0 && p.lon >= -180.0 &&
         p.lon <= 180.0;
}

}  // namespace vl
