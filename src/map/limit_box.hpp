#pragma once

// The raw-coordinate test by which scans pass over road segments that surely
// lie beyond a distance limit, without any trigonometry per point.

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include "common/point.hpp"
#include "common/portable_math.hpp"
#include "map/geodesy.hpp"

namespace vl {

// A box around a query position, widened by a distance limit plus slack for
// rounding, that gives each road point the side of the box it lies beyond,
// if any: north or south of its latitudes, or else east or west of its
// longitudes. A segment whose two ends lie beyond one side is surely beyond
// the limit: its projected point lies between its ends in latitude and, for
// ends east or west, in longitude difference too, and haversine_m is at
// least the latitude difference, or the longitude difference scaled by the
// least cosines of the box. Where that reasoning could fail (near the poles,
// at a longitude difference that may wrap around, with odd coordinates) a
// point gets no side and its segments are measured.
class LimitBox {
 public:
  LimitBox(const Point& origin, double limit_m) : lat0_(origin.lat), lon0_(origin.lon) {
    // Great-circle angle of the limit, in radians, with slack.
    const double angle = limit_m * (1.0 + 1e-6) / (0.5 * kEarthDiameterM);
    if (!(std::fabs(lat0_) <= kPoleLat) || !(std::fabs(lon0_) <= 360.0) || !(angle >= 0.0)) return;
    dlat_ = angle * kRadToDeg + 1e-9;

    if (!(std::fabs(lat0_) + dlat_ <= kPoleLat)) return;
    const double cosines =
        pmath::cos(lat0_ * kDegToRad) * pmath::cos((std::fabs(lat0_) + dlat_) * kDegToRad) * (1.0 - 1e-9);
    const double s = pmath::sin(angle * 0.5) / std::sqrt(cosines);
    if (!(s < 1.0)) return;
    dlon_ = 2.0 * pmath::asin(s) * kRadToDeg + 1e-9;
  }

  // Whether the box bounds longitudes at all; near the poles and with odd
  // coordinates it does not, and no point gets a side east or west.
  bool bounded() const { return dlon_ < kInf; }
  // Its half extents in degrees: a point within the limit lies within them
  // of the origin, unless it lies 179 degrees of longitude away or more.
  double lat_reach() const { return dlat_; }
  double lon_reach() const { return dlon_; }

  // Bits of the side; 0 for none. Branches pay here: consecutive road points
  // mostly lie beyond the same side.
  unsigned side(const Point& p) const {
    const double v = p.lat - lat0_;
    const bool valid = std::fabs(p.lat) <= kPoleLat;
    if (v > dlat_) return valid ? kNorth : 0u;
    if (v < -dlat_) return valid ? kSouth : 0u;
    // Here the latitude is within the box (or not a number, which makes the
    // projected point not a number either).
    const double u = p.lon - lon0_;
    const double au = std::fabs(u);
    // Beyond 179 degrees the wrapped difference may change sign.
    if ((au > dlon_) & (au < 179.0)) return u > 0.0 ? kEast : kWest;
    return 0u;
  }

 private:
  static constexpr unsigned kNorth = 1;
  static constexpr unsigned kSouth = 2;
  static constexpr unsigned kEast = 4;
  static constexpr unsigned kWest = 8;
  // Keeps every cosine of the box well above 0.
  static constexpr double kPoleLat = 89.9;
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  double lat0_;
  double lon0_;
  // Until set, no comparison holds and no point gets a side.
  double dlat_ = kInf;
  double dlon_ = kInf;
};

// Calls visit(i, x0, y0, x1, y1) with the frame coordinates of the ends of
// each segment pts[i - 1]-pts[i] of a polyline, except the segments whose two
// ends lie beyond one side of the box. Inline: scans run it for every segment.
template <class Visit>
inline void for_each_segment_in_box(const LimitBox& box, const LocalFrame& frame, std::span<const Point> pts,
                                    Visit&& visit) {
  if (pts.size() < 2) return;
  unsigned previous = box.side(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const unsigned side = box.side(pts[i]);
    const bool beyond = (previous & side) != 0;
    previous = side;
    if (beyond) continue;
    const double x0 = frame.x(pts[i - 1]);
    const double y0 = frame.y(pts[i - 1]);
    const double x1 = frame.x(pts[i]);
    const double y1 = frame.y(pts[i]);
    visit(i, x0, y0, x1, y1);
  }
}

}  // namespace vl
