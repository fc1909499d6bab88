/*
 * Computes distances, bearings and segment projections on a sphere from positions in degrees.
 * Distances share one haversine routine that takes the first cosine as a value, so a LocalFrame
 * built once per position can reuse its own for many measurements. Projection is done in the flat
 * frame, where the origin is (0, 0); the projected point is turned back into latitude and
 * longitude and then measured on the sphere. Polyline scans chain these steps and rank the results
 * with distance_less.
 */
#include "map/geodesy.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/portable_math.hpp"

namespace vl {

namespace {

// fmod(v, 360) for the common case without the division.
double remainder_360(double v) {
  if (v >= 0.0 && v < 360.0) return v;
  return std::fmod(v, 360.0);
}

double cos_of_latitude(double lat) { return pmath::cos(lat * kDegToRad); }

// The cosine of the second latitude is asked for where haversine_m always
// computed it, which keeps haversine_m itself as quick as it was.
template <class CosLat2>
double haversine_with_cos(double lat1, double cos_lat1, double lon1, double lat2, double lon2,
                          CosLat2&& cos_lat2) {
  const double a = pmath::sin((lat2 - lat1) * kDegToRad * 0.5);
  const double b = pmath::sin((lon2 - lon1) * kDegToRad * 0.5);
  double h = b * b * (cos_lat1 * cos_lat2()) + a * a;
  // Comparisons, not max/min: a NaN must stay a NaN.
  if (h < 0.0) h = 0.0;
  if (h > 1.0) h = 1.0;
  // The arcsine is half the central angle, so it is multiplied by the diameter rather than the
  // radius: one degree of latitude gives 0.0087266 rad and about 111195 m.
  return pmath::asin(std::sqrt(h)) * kEarthDiameterM;
}

double bearing_with(double lon1, const LatitudeTrig& t1, double lon2, const LatitudeTrig& t2) {
  const double dl = (lon2 - lon1) * kDegToRad;
  // y is the eastward part and x the northward part, so atan2(y, x) turns clockwise from north.
  // Due west on the equator gives -90, which becomes 270 below.
  const double y = pmath::sin(dl) * t2.cos;
  const double x = t1.cos * t2.sin - pmath::cos(dl) * (t1.sin * t2.cos);
  const double deg = pmath::atan2(y, x) * kRadToDeg;
  double r = remainder_360(deg);
  if (r < 0.0) r += 360.0;
  // A hair below 0 rounds up to exactly 360 here; the range promised is [0, 360).
  if (r == 360.0) r = 0.0;
  return r;
}

// Read as signed integers, the bits of negative doubles grow with magnitude, so flipping their low
// 63 bits reverses them: -0 becomes -1, just below the 0 of +0.
std::int64_t total_order_key(double d) {
  const auto i = std::bit_cast<std::int64_t>(d);
  return i < 0 ? i ^ std::numeric_limits<std::int64_t>::max() : i;
}

}  // namespace

double haversine_m(double lat1, double lon1, double lat2, double lon2) {
  return haversine_with_cos(lat1, cos_of_latitude(lat1), lon1, lat2, lon2,
                            [&] { return cos_of_latitude(lat2); });
}

LatitudeTrig latitude_trig(double lat) {
  const double p = lat * kDegToRad;
  return {pmath::sin(p), pmath::cos(p)};
}

double initial_bearing(double lat1, double lon1, double lat2, double lon2) {
  return bearing_with(lon1, latitude_trig(lat1), lon2, latitude_trig(lat2));
}

// Reads only the longitude of p; p_trig must be latitude_trig(p.lat) for the bearing to belong to
// p.
double BearingFrom::to(const Point& p, const LatitudeTrig& p_trig) const {
  return bearing_with(from_.lon, trig_, p.lon, p_trig);
}

bool distance_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return total_order_key(a) < total_order_key(b);
}

double wrap_longitude(double v) {
  // 190 becomes 370, then 10, then -170.
  double r = remainder_360(v + 180.0);
  if (r < 0.0) r += 360.0;
  return r - 180.0;
}

Point destination_point(double lat, double lon, double bearing_deg, double sin_delta, double cos_delta) {
  const double phi1 = lat * kDegToRad;
  const double lambda1 = lon * kDegToRad;
  const double theta = bearing_deg * kDegToRad;
  const double sin_phi1 = pmath::sin(phi1);
  const double cos_phi1 = pmath::cos(phi1);
  // sin_delta and cos_delta must belong to one angle. Heading north, cos(theta) is 1 and this
  // reduces to asin(sin(phi1 + delta)).
  const double phi2 = pmath::asin(sin_phi1 * cos_delta + cos_phi1 * sin_delta * pmath::cos(theta));
  const double lambda2 = lambda1 + pmath::atan2(pmath::sin(theta) * sin_delta * cos_phi1,
                                                cos_delta - sin_phi1 * pmath::sin(phi2));
  double lon2 = std::fmod(lambda2 * kRadToDeg + 180.0, 360.0);
  if (lon2 < 0.0) lon2 += 360.0;
  return {phi2 * kRadToDeg, lon2 - 180.0};
}

// inv_cos_lat_ is computed from cos_lat_, so the class must keep declaring cos_lat_ first.
LocalFrame::LocalFrame(const Point& origin)
    : origin_(origin), cos_lat_(cos_of_latitude(origin.lat)), inv_cos_lat_(1.0 / cos_lat_) {}

SegmentProjection LocalFrame::project(const Point& a, const Point& b) const {
  return project(x(a), y(a), x(b), y(b));
}

SegmentProjection LocalFrame::project(double x0, double y0, double x1, double y1) const {
  const Point p = project_point(x0, y0, x1, y1);
  return {p.lat, p.lon, distance_m(p.lat, p.lon)};
}

Point LocalFrame::project_point(double x0, double y0, double x1, double y1) const {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  // Written as a negation so that a NaN length also enters; a segment too short to divide by keeps
  // t at 0. From (-1, 1) to (3, 1), t is 4 / 16 = 0.25 and the nearest frame point is (0, 1).
  if (!(len2 < kDegenerateSegmentLength2)) {
    t = -(y0 * dy + x0 * dx) / len2;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
  }
  return {(y0 + origin_.lat) + t * dy, wrap_longitude((x0 + t * dx) / cos_lat_ + origin_.lon)};
}

double LocalFrame::distance_m(double lat, double lon) const {
  return haversine_with_cos(origin_.lat, cos_lat_, origin_.lon, lat, lon,
                            [&] { return cos_of_latitude(lat); });
}

double LocalFrame::distance_m(double lat, double lon, double cos_lat) const {
  return haversine_with_cos(origin_.lat, cos_lat_, origin_.lon, lat, lon, [&] { return cos_lat; });
}

SegmentProjection project_onto_segment(const Point& position, const Point& a, const Point& b) {
  return LocalFrame(position).project(a, b);
}

double distance_to_polyline_m(std::span<const Point> points, const Point& position) {
  double best = std::numeric_limits<double>::quiet_NaN();
  if (points.size() < 2) return best;
  const LocalFrame frame(position);
  double px = frame.x(points[0]);
  double py = frame.y(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double qx = frame.x(points[i]);
    const double qy = frame.y(points[i]);
    // A segment that cannot be strictly nearer is passed over.
    const bool beyond = i > 1 && frame.segment_farther_than(px, py, qx, qy, best);
    // Computed before px and py move on to the end of this segment.
    const Point p = frame.project_point(px, py, qx, qy);
    px = qx;
    py = qy;
    if (beyond) continue;
    const double d = frame.distance_m(p.lat, p.lon);
    if (i == 1 || distance_less(d, best)) best = d;
  }
  return best;
}

}  // namespace vl
