#pragma once

// Distances, bearings and the projection of a position onto a segment. Every
// distance and direction of the system comes from here, so that no two parts
// ever disagree about how far or which way something is.
//
// Callers pass finite positions with |lat| <= 85; nothing here validates. A
// NaN anywhere gives a NaN result, never undefined behaviour.

#include <algorithm>
#include <cmath>
#include <span>

#include "common/point.hpp"

namespace vl {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kEarthDiameterM = 12742000.0;
// Along a meridian, on the sphere the distances are measured on.
inline constexpr double kMetresPerDegreeLat = 0.5 * kEarthDiameterM * kDegToRad;
// Squared frame length (square degrees) under which a segment is its start point.
inline constexpr double kDegenerateSegmentLength2 = 1e-20;

// Great-circle distance in metres, 0 or more.
double haversine_m(double lat1, double lon1, double lat2, double lon2);
inline double haversine_m(const Point& a, const Point& b) { return haversine_m(a.lat, a.lon, b.lat, b.lon); }

// Initial great-circle bearing from the first position to the second, degrees
// clockwise from north in [0, 360). Equal positions give 0.
double initial_bearing(double lat1, double lon1, double lat2, double lon2);
inline double initial_bearing(const Point& from, const Point& to) {
  return initial_bearing(from.lat, from.lon, to.lat, to.lon);
}

// The sine and cosine of a latitude (in degrees) as haversine_m and
// initial_bearing compute them, for callers that keep them per position.
struct LatitudeTrig {
  double sin = 0.0;
  double cos = 0.0;
};
LatitudeTrig latitude_trig(double lat);

// initial_bearing from one position to many, with the trigonometry of each
// latitude at hand: the same operations, so the same bits.
class BearingFrom {
 public:
  explicit BearingFrom(const Point& from) : from_(from), trig_(latitude_trig(from.lat)) {}
  double to(const Point& p, const LatitudeTrig& p_trig) const;

 private:
  Point from_;
  LatitudeTrig trig_;
};

// The order in which distances are compared wherever "the nearest" is kept:
// the IEEE total order of numbers (so -0 comes before +0), with every NaN,
// whatever its sign, after every number. A strict weak order, safe for sorts.
bool distance_less(double a, double b);

// A longitude difference brought into [-180, 180).
double wrap_longitude(double v);

// Where the great circle leaving (lat, lon) at the bearing ends after an
// angular distance given by its sine and cosine, so that callers with fixed
// distances can pass exact constants. Longitude in [-180, 180).
Point destination_point(double lat, double lon, double bearing_deg, double sin_delta, double cos_delta);

struct SegmentProjection {
  double lat = 0.0;
  double lon = 0.0;
  double distance_m = 0.0;
};

// The flat frame local to a position: x is the wrapped longitude difference
// scaled by cos(lat0), y the latitude difference, both in degrees. Build one
// per scan so the cosine is computed once.
class LocalFrame {
 public:
  explicit LocalFrame(const Point& origin);

  const Point& origin() const { return origin_; }
  double x(const Point& p) const { return wrap_longitude(p.lon - origin_.lon) * cos_lat_; }
  double y(const Point& p) const { return p.lat - origin_.lat; }

  // Nearest point of segment a-b as seen in the frame, measured back to the
  // origin with haversine_m.
  SegmentProjection project(const Point& a, const Point& b) const;
  // The same with the frame coordinates of a and b already at hand.
  SegmentProjection project(double x0, double y0, double x1, double y1) const;

  // The projected point alone, without its distance.
  Point project_point(double x0, double y0, double x1, double y1) const;

  // haversine_m from the origin, reusing the origin's cosine (same bits).
  double distance_m(double lat, double lon) const;
  // The same with the cosine of `lat` at hand (latitude_trig's).
  double distance_m(double lat, double lon, double cos_lat) const;

  // True only when the projection onto segment (x0, y0)-(x1, y1) is surely
  // farther than `limit_m`: a bound found without trigonometry, so that scans
  // can pass over such segments and still give exactly the answer of
  // measuring every one. False whenever in doubt (NaN, near the poles).
  bool segment_farther_than(double x0, double y0, double x1, double y1, double limit_m) const;

 private:
  Point origin_;
  double cos_lat_;
  double inv_cos_lat_;
};

SegmentProjection project_onto_segment(const Point& position, const Point& a, const Point& b);

// Least projection distance over the segments of a polyline of at least two
// points; ties keep the earlier segment.
double distance_to_polyline_m(std::span<const Point> points, const Point& position);

// Called for every segment of every scan, hence inline.
inline bool LocalFrame::segment_farther_than(double x0, double y0, double x1, double y1,
                                             double limit_m) const {
  // With both latitudes on the sphere, |sin u| >= 2|u|/pi for |u| <= pi/2,
  // asin(s) >= s and the cosine moves no faster than the angle, so the
  // haversine h of any point of the segment is at least
  // (dphi/pi)^2 + cos0 * c2 * (dl/pi)^2 with the least |dphi| and |dl| over
  // the segment and c2 a lower bound of its cosines. The slacks cover the
  // rounding of the projected point and of the distance itself.
  if (!(std::fabs(y0 + origin_.lat) <= 89.9 && std::fabs(y1 + origin_.lat) <= 89.9 &&
        std::fabs(origin_.lat) <= 89.9)) {
    return false;
  }
  if (std::isnan(x0) || std::isnan(x1)) return false;
  // The least magnitude over [u, v] when both have one sign, else 0; without
  // branches, since the signs are random from one segment to the next.
  auto least_magnitude = [](double u, double v) {
    const double g = std::max(0.0, std::min(u, v)) + std::max(0.0, std::min(-u, -v)) - 1e-9;
    return std::max(g, 0.0);
  };
  constexpr double kInvPi = 0.3183098861837907;
  const double a = least_magnitude(y0, y1) * kDegToRad * kInvPi;
  double b = 0.0;
  // Far in longitude the projected point may wrap around: no bound there.
  if (std::max(std::fabs(x0), std::fabs(x1)) * inv_cos_lat_ <= 170.0) {
    b = least_magnitude(x0, x1) * inv_cos_lat_ * kDegToRad * kInvPi;
  }
  double c2 = cos_lat_ - std::max(std::fabs(y0), std::fabs(y1)) * kDegToRad - 1e-12;
  if (c2 < 0.0) c2 = 0.0;
  const double h = a * a + cos_lat_ * c2 * (b * b);
  constexpr double kScale = 1.0 / (kEarthDiameterM * (1.0 - 1e-9));
  const double t = limit_m * kScale;
  return h > t * t;
}

}  // namespace vl
