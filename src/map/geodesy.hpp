#pragma once

// Distances, bearings and the projection of a position onto a segment. Every
// distance and direction of the system comes from here, so that no two parts
// ever disagree about how far or which way something is.
//
// Callers pass finite positions with |lat| <= 85; nothing here validates. A
// NaN anywhere gives a NaN result, never undefined behaviour.

#include <span>

#include "common/point.hpp"

namespace vl {

inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kEarthDiameterM = 12742000.0;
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

// The order in which distances are compared wherever "the nearest" is kept:
// the IEEE total order of numbers (so -0 comes before +0), with every NaN,
// whatever its sign, after every number. A strict weak order, safe for sorts.
bool distance_less(double a, double b);

// A longitude difference brought into [-180, 180).
double wrap_longitude(double v);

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

  // haversine_m from the origin, reusing the origin's cosine (same bits).
  double distance_m(double lat, double lon) const;

 private:
  Point origin_;
  double cos_lat_;
};

SegmentProjection project_onto_segment(const Point& position, const Point& a, const Point& b);

// Least projection distance over the segments of a polyline of at least two
// points; ties keep the earlier segment.
double distance_to_polyline_m(std::span<const Point> points, const Point& position);

}  // namespace vl
