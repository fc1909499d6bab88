#include "map/nearest.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "common/ascii.hpp"
#include "common/portable_math.hpp"

namespace vl {

namespace {

bool is_crossing_or_address(const Place& place) {
  return place.kind == "crossing" || place.kind == "address";
}

// Whether a segment direction runs along the heading in either direction.
bool along_heading(double segment_bearing, double heading) {
  double e = std::fmod(segment_bearing - heading, 180.0);
  if (e < 0.0) e += 180.0;
  return std::min(e, 180.0 - e) <= kAlongHeadingToleranceDeg;
}

template <class RoadAt>
std::optional<RoadNearHeading> near_heading(std::size_t count, RoadAt road_at, const Point& position,
                                            double heading) {
  const LocalFrame frame(position);
  std::optional<RoadNearHeading> best;
  for (std::size_t r = 0; r < count; ++r) {
    const Road& road = road_at(r);
    const std::vector<Point>& pts = road.points;
    if (pts.size() < 2) continue;
    double px = frame.x(pts[0]);
    double py = frame.y(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const double x0 = px;
      const double y0 = py;
      px = frame.x(pts[i]);
      py = frame.y(pts[i]);
      // Segments that can neither qualify nor be strictly nearer are passed over.
      const double limit = best ? std::min(best->distance_m, kAlongHeadingRadiusM) : kAlongHeadingRadiusM;
      if (frame.segment_farther_than(x0, y0, px, py, limit)) continue;
      const Point p = frame.project_point(x0, y0, px, py);
      const double d = frame.distance_m(p.lat, p.lon);
      // Comparisons that a NaN fails: it never qualifies.
      if (!(d <= kAlongHeadingRadiusM)) continue;
      if (!along_heading(initial_bearing(pts[i - 1], pts[i]), heading)) continue;
      if (!best || distance_less(d, best->distance_m)) best = RoadNearHeading{&road, d};
    }
  }
  return best;
}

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

}  // namespace

NearestRoadPoint fold_nearest_road_point(const NearestRoadPoint& best, const Road& road,
                                         const LocalFrame& frame) {
  NearestRoadPoint result = best;
  const std::vector<Point>& pts = road.points;
  if (pts.size() < 2) return result;
  double px = frame.x(pts[0]);
  double py = frame.y(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double qx = frame.x(pts[i]);
    const double qy = frame.y(pts[i]);
    // A segment that cannot be strictly nearer is passed over.
    const bool beyond = frame.segment_farther_than(px, py, qx, qy, result.distance_m);
    const double x0 = px;
    const double y0 = py;
    px = qx;
    py = qy;
    if (beyond) continue;
    const Point p = frame.project_point(x0, y0, qx, qy);
    const double d = frame.distance_m(p.lat, p.lon);
    if (distance_less(d, result.distance_m)) result = {&road, p.lat, p.lon, d};
  }
  return result;
}

std::optional<NearestRoadPoint> nearest_road_point(std::span<const Road> roads, double lat, double lon) {
  const LocalFrame frame(Point{lat, lon});
  std::size_t first = 0;
  while (first < roads.size() && roads[first].points.size() < 2) ++first;
  if (first == roads.size()) return std::nullopt;
  const Road& seed = roads[first];
  const SegmentProjection p = frame.project(seed.points[0], seed.points[1]);
  // Folding the seed road again from its first segment changes nothing: only
  // a strictly nearer segment replaces the best.
  NearestRoadPoint best{&seed, p.lat, p.lon, p.distance_m};
  for (std::size_t r = first; r < roads.size(); ++r) best = fold_nearest_road_point(best, roads[r], frame);
  return best;
}

std::optional<NearestRoadPoint> nearest_road_point_within(std::span<const Road> roads, double lat, double lon,
                                                          double limit_m) {
  if (!(limit_m > 0.0)) return std::nullopt;
  const LocalFrame frame(Point{lat, lon});
  const LimitBox box(frame.origin(), limit_m);
  // Seeded with the limit: only a segment strictly nearer than the limit, and
  // then than every earlier one, is kept. Every segment kept is measured as
  // nearest_road_point measures it, and the segments passed over are beyond
  // the limit, so the first nearest one is the same.
  NearestRoadPoint best{nullptr, 0.0, 0.0, limit_m};
  for (const Road& road : roads) {
    const std::vector<Point>& pts = road.points;
    if (pts.size() < 2) continue;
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
      if (frame.segment_farther_than(x0, y0, x1, y1, best.distance_m)) continue;
      const Point p = frame.project_point(x0, y0, x1, y1);
      const double d = frame.distance_m(p.lat, p.lon);
      if (distance_less(d, best.distance_m)) best = {&road, p.lat, p.lon, d};
    }
  }
  if (best.road == nullptr) return std::nullopt;
  return best;
}

std::optional<RoadNearHeading> road_segments_near_heading(std::span<const Road* const> roads,
                                                          const Point& position, double heading) {
  return near_heading(
      roads.size(), [&](std::size_t i) -> const Road& { return *roads[i]; }, position, heading);
}

std::optional<RoadNearHeading> road_segments_near_heading(std::span<const Road> roads, const Point& position,
                                                          double heading) {
  return near_heading(
      roads.size(), [&](std::size_t i) -> const Road& { return roads[i]; }, position, heading);
}

std::vector<std::size_t> places_by_distance(const Area& area, double lat, double lon) {
  const std::size_t n = area.places.size();
  std::vector<std::size_t> order(n);
  if (n < 2) {
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    return order;
  }
  const LocalFrame frame(Point{lat, lon});
  std::vector<std::pair<double, std::size_t>> keyed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = area.places[i].point;
    keyed[i] = {frame.distance_m(p.lat, p.lon), i};
  }
  // Ties broken by index: the same order as a stable sort by distance.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (distance_less(a.first, b.first)) return true;
    if (distance_less(b.first, a.first)) return false;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

bool area_covers(const Area& area, double lat, double lon) {
  if (!is_valid(Point{lat, lon})) return false;
  return haversine_m(area.center.lat, area.center.lon, lat, lon) <= area.radius - kCoverageMarginM;
}

bool filter_nearby_place(const Area& area, double lat, double lon, double heading, bool ahead,
                         std::size_t index) {
  const Place& place = area.places[index];
  const double d = haversine_m(lat, lon, place.point.lat, place.point.lon);
  const double limit = std::isnan(area.radius) ? kNearbyRadiusCapM : std::min(area.radius, kNearbyRadiusCapM);
  if (d > limit) return false;  // a NaN distance is not greater: it stays
  if (is_crossing_or_address(place)) return false;
  if (ascii_iequals(place.name, place.kind)) return false;
  if (!ahead) return true;
  const double b = initial_bearing(lat, lon, place.point.lat, place.point.lon);
  double r = std::fmod(b - heading + 180.0, 360.0);
  if (r < 0.0) r += 360.0;
  r -= 180.0;
  return std::fabs(r) <= kAheadHalfAngleDeg;
}

bool is_notable_place(const Place& place) {
  if (is_crossing_or_address(place)) return false;
  if (place.wikipedia.empty() && place.wikidata.empty() && place.description.empty()) return false;
  if (place.group == "Sights" || place.group == "Outdoors") return true;
  static constexpr std::string_view kinds[] = {"park",     "museum",   "library",    "theatre",
                                               "monument", "memorial", "university", "marketplace"};
  return std::find(std::begin(kinds), std::end(kinds), place.kind) != std::end(kinds);
}

}  // namespace vl
