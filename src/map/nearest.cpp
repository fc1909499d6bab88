/*
 * Finds the roads and places nearest a position. Road searches build a LocalFrame there, pass over
 * segments that a cheap bound shows to be too far, and measure the rest; a strict distance_less
 * keeps the earliest segment on ties. The searches with a limit also drop segments with a
 * LimitBox, and their span overloads differ only in how a road is fetched. Places are ordered
 * through integer keys with the index as tie-break. Roads are returned as pointers to the caller's
 * own, which must outlive the result.
 */
#include "map/nearest.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "common/ascii.hpp"
#include "common/portable_math.hpp"
#include "map/limit_box.hpp"

namespace vl {

namespace {

bool is_crossing_or_address(const Place& place) {
  return place.kind == "crossing" || place.kind == "address";
}

// Whether a segment direction runs along the heading in either direction.
bool along_heading(double segment_bearing, double heading) {
  // The remainder by 180 makes opposite directions equal, and the smaller of e and 180 - e is the
  // angle between the lines: bearing 10 and heading 200 give -190, -10, 170 and so 10 degrees.
  double e = std::fmod(segment_bearing - heading, 180.0);
  if (e < 0.0) e += 180.0;
  return std::min(e, 180.0 - e) <= kAlongHeadingToleranceDeg;
}

// road_at must return a reference to a lasting road, because its address is kept in the result.
// best changes only after both the distance and the direction test, so a nearer cross street does
// not shut out a farther road along the heading.
template <class RoadAt>
std::optional<RoadNearHeading> near_heading(std::size_t count, RoadAt road_at, const Point& position,
                                            double heading) {
  const LocalFrame frame(position);
  const LimitBox box(position, kAlongHeadingRadiusM);
  std::optional<RoadNearHeading> best;
  for (std::size_t r = 0; r < count; ++r) {
    const Road& road = road_at(r);
    const std::vector<Point>& pts = road.points;
    for_each_segment_in_box(box, frame, pts, [&](std::size_t i, double x0, double y0, double px, double py) {
      // Segments that can neither qualify nor be strictly nearer are passed over.
      const double limit = best ? std::min(best->distance_m, kAlongHeadingRadiusM) : kAlongHeadingRadiusM;
      if (frame.segment_farther_than(x0, y0, px, py, limit)) return;
      const Point p = frame.project_point(x0, y0, px, py);
      const double d = frame.distance_m(p.lat, p.lon);
      // Comparisons that a NaN fails: it never qualifies.
      if (!(d <= kAlongHeadingRadiusM)) return;
      if (!along_heading(initial_bearing(pts[i - 1], pts[i]), heading)) return;
      if (!best || distance_less(d, best->distance_m)) best = RoadNearHeading{&road, d};
    });
  }
  return best;
}

template <class RoadAt>
std::optional<NearestRoadPoint> nearest_within(std::size_t count, RoadAt road_at, double lat, double lon,
                                               double limit_m) {
  // Zero, negative and NaN limits all fail this test and find nothing.
  if (!(limit_m > 0.0)) return std::nullopt;
  const LocalFrame frame(Point{lat, lon});
  const LimitBox box(frame.origin(), limit_m);
  // Seeded with the limit: only a segment strictly nearer than the limit, and
  // then than every earlier one, is kept. Every segment kept is measured as
  // nearest_road_point measures it, and the segments passed over are beyond
  // the limit, so the first nearest one is the same.
  NearestRoadPoint best{nullptr, 0.0, 0.0, limit_m};
  for (std::size_t r = 0; r < count; ++r) {
    const Road& road = road_at(r);
    for_each_segment_in_box(box, frame, road.points,
                            [&](std::size_t, double x0, double y0, double x1, double y1) {
                              // The box stays at the original limit while this bound tightens with
                              // each better segment.
                              if (frame.segment_farther_than(x0, y0, x1, y1, best.distance_m)) return;
                              const Point p = frame.project_point(x0, y0, x1, y1);
                              const double d = frame.distance_m(p.lat, p.lon);
                              if (distance_less(d, best.distance_m)) best = {&road, p.lat, p.lon, d};
                            });
  }
  // No segment came strictly nearer than the limit; one at exactly the limit is not found.
  if (best.road == nullptr) return std::nullopt;
  return best;
}

}  // namespace

// Returns best, or the nearest segment of road if that is strictly nearer. best must have been
// measured from the origin of frame. A NaN distance in best gives way to any number.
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
    // The start is copied and px, py advanced before the skip, so the next segment begins at the
    // right point even when this one is passed over.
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
  // Seeding from a real segment rather than a limit means that a road with two points yields a
  // result even when its distance is NaN.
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
  return nearest_within(
      roads.size(), [&](std::size_t i) -> const Road& { return roads[i]; }, lat, lon, limit_m);
}

// The pointers must not be null. The result points at the road itself, not at the span's entry.
std::optional<NearestRoadPoint> nearest_road_point_within(std::span<const Road* const> roads, double lat,
                                                          double lon, double limit_m) {
  return nearest_within(
      roads.size(), [&](std::size_t i) -> const Road& { return *roads[i]; }, lat, lon, limit_m);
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

std::vector<std::pair<double, std::size_t>> places_nearest_first(const Area& area, double lat, double lon) {
  const std::size_t n = area.places.size();
  const LocalFrame frame(Point{lat, lon});
  // Sorted by a whole-number key of each distance, NaN after every number,
  // which orders as distance_less does.
  struct Keyed {
    std::int64_t key;
    std::size_t index;
    double distance_m;
  };
  std::vector<Keyed> keyed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = area.places[i].point;
    const double d = frame.distance_m(p.lat, p.lon);
    std::int64_t key = std::numeric_limits<std::int64_t>::max();
    if (!std::isnan(d)) {
      const auto bits = std::bit_cast<std::int64_t>(d);
      key = bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
    }
    keyed[i] = {key, i, d};
  }
  // std::sort is not stable; the index makes every two entries differ, so the result is fixed:
  // distances 30, 10, 10 give indices 1, 2, 0.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });
  std::vector<std::pair<double, std::size_t>> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = {keyed[i].distance_m, keyed[i].index};
  return out;
}

std::vector<std::size_t> places_by_distance(const Area& area, double lat, double lon) {
  const std::size_t n = area.places.size();
  std::vector<std::size_t> order(n);
  if (n < 2) {
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    return order;
  }
  const std::vector<std::pair<double, std::size_t>> keyed = places_nearest_first(area, lat, lon);
  for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  return order;
}

// Unsigned, so that keys order digit by digit from the top: +0 gives 2^63, -0 gives 2^63 - 1, and
// a NaN the greatest key, above +infinity.
std::uint64_t distance_order_key(double d) {
  if (std::isnan(d)) return std::numeric_limits<std::uint64_t>::max();
  const auto bits = std::bit_cast<std::uint64_t>(d);
  // Negative numbers in reverse, below the positive ones.
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

// Sorts by key, then index. The radix path never compares indices, so pairs with equal keys must
// arrive in ascending index order.
void sort_keyed_indices(std::vector<KeyedIndex>& items) {
  const std::size_t n = items.size();
  // Few pairs sort faster by comparison; the order is the same.
  constexpr std::size_t kRadixFrom = 512;
  if (n < kRadixFrom || n > std::numeric_limits<std::uint32_t>::max()) {
    std::sort(items.begin(), items.end(), [](const KeyedIndex& a, const KeyedIndex& b) {
      return a.key != b.key ? a.key < b.key : a.index < b.index;
    });
    return;
  }
  // Least significant digit first; each pass is stable, so equal keys keep
  // the order of the indices.
  constexpr int kBits = 11;
  // (64 + 10) / 11 is 6 passes; the last one, at shift 55, sees the 9 bits that are left.
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::uint32_t> counts(kPasses * kBuckets, 0);
  // One reading fills the counts of every pass, as moving items does not change how often a digit
  // occurs.
  for (const KeyedIndex& item : items) {
    for (int p = 0; p < kPasses; ++p) ++counts[p * kBuckets + ((item.key >> (p * kBits)) & (kBuckets - 1))];
  }
  std::vector<KeyedIndex> other(n);
  KeyedIndex* from = items.data();
  KeyedIndex* to = other.data();
  for (int p = 0; p < kPasses; ++p) {
    std::uint32_t* count = counts.data() + p * kBuckets;
    const int shift = p * kBits;
    // A digit that all keys share moves nothing.
    if (count[(from[0].key >> shift) & (kBuckets - 1)] == n) continue;
    std::uint32_t start = 0;
    // Turns counts into the first slot of each bucket: 3, 0, 2 become 0, 3, 3.
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t c = count[b];
      count[b] = start;
      start += c;
    }
    // Reading forward and advancing the bucket's slot at each write is what makes the pass stable.
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].key >> shift) & (kBuckets - 1)]++] = from[i];
    std::swap(from, to);
  }
  // After an odd number of moving passes the sorted pairs lie in other, so the buffers are
  // exchanged.
  if (from != items.data()) items.swap(other);
}

bool nearer_in_order(const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b) {
  // Ties broken by index: the same order as a stable sort by distance.
  if (distance_less(a.first, b.first)) return true;
  // Two NaN distances pass both tests and are ordered by index.
  if (distance_less(b.first, a.first)) return false;
  return a.second < b.second;
}

bool area_covers(const Area& area, double lat, double lon) {
  if (!is_valid(Point{lat, lon})) return false;
  // A NaN radius fails the comparison, and so does one smaller than the margin, since a distance
  // is never below 0.
  return haversine_m(area.center.lat, area.center.lon, lat, lon) <= area.radius - kCoverageMarginM;
}

bool filter_nearby_place(const Area& area, double lat, double lon, double heading, bool ahead,
                         std::size_t index) {
  const Place& place = area.places[index];
  const double d = haversine_m(lat, lon, place.point.lat, place.point.lon);
  // std::min would hand on a NaN radius, and no distance is greater than NaN, so the cap is used
  // instead.
  const double limit = std::isnan(area.radius) ? kNearbyRadiusCapM : std::min(area.radius, kNearbyRadiusCapM);
  if (d > limit) return false;  // a NaN distance is not greater: it stays
  if (is_crossing_or_address(place)) return false;
  if (ascii_iequals(place.name, place.kind)) return false;
  if (!ahead) return true;
  const double b = initial_bearing(lat, lon, place.point.lat, place.point.lon);
  // The turn from heading to bearing, brought to within 180 either way: bearing 10 and heading 350
  // give -160, 200 and then 20.
  double r = std::fmod(b - heading + 180.0, 360.0);
  if (r < 0.0) r += 360.0;
  r -= 180.0;
  return std::fabs(r) <= kAheadHalfAngleDeg;
}

bool is_notable_place(const Place& place) {
  if (is_crossing_or_address(place)) return false;
  if (place.wikipedia.empty() && place.wikidata.empty() && place.description.empty()) return false;
  // The stored group is compared, so a place with an empty group is judged by its kind alone.
  if (place.group == "Sights" || place.group == "Outdoors") return true;
  static constexpr std::string_view kinds[] = {"park",     "museum",   "library",    "theatre",
                                               "monument", "memorial", "university", "marketplace"};
  return std::find(std::begin(kinds), std::end(kinds), place.kind) != std::end(kinds);
}

}  // namespace vl
