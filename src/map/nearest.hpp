#pragma once

// The spatial questions asked of a loaded neighbourhood after every move:
// nearest road point, places nearest first, coverage, the Around me and
// Ahead of me filters and notability. Pure functions; one pass each.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "map/geodesy.hpp"
#include "map/records.hpp"

namespace vl {

// The nearest point of a road. `road` points into the Area it came from and
// lives no longer than that Area.
struct NearestRoadPoint {
  const Road* road = nullptr;
  double lat = 0.0;
  double lon = 0.0;
  double distance_m = 0.0;
};

// The nearer of `best` and the road's nearest projected point (road of at
// least two points); a segment replaces the best only when strictly nearer.
NearestRoadPoint fold_nearest_road_point(const NearestRoadPoint& best, const Road& road,
                                         const LocalFrame& frame);
inline NearestRoadPoint fold_nearest_road_point(const NearestRoadPoint& best, const Road& road,
                                                const Point& position) {
  return fold_nearest_road_point(best, road, LocalFrame(position));
}

// The first nearest segment in road order, then segment order; none when no
// road has two points. No distance limit: callers apply their own.
std::optional<NearestRoadPoint> nearest_road_point(std::span<const Road> roads, double lat, double lon);

// Exactly what nearest_road_point gives (same road, same bits) when that is
// strictly closer than `limit_m`, and none otherwise. Segments that surely lie
// beyond the limit are passed over by a few comparisons of raw coordinates,
// so callers that only want a road within a fixed distance pay far less.
std::optional<NearestRoadPoint> nearest_road_point_within(std::span<const Road> roads, double lat, double lon,
                                                          double limit_m);
std::optional<NearestRoadPoint> nearest_road_point_within(std::span<const Road* const> roads, double lat,
                                                          double lon, double limit_m);

// Along-heading search: within 25 m inclusive, direction within 45 degrees of
// the heading either way of travel, inclusive.
inline constexpr double kAlongHeadingRadiusM = 25.0;
inline constexpr double kAlongHeadingToleranceDeg = 45.0;

struct RoadNearHeading {
  const Road* road = nullptr;
  double distance_m = 0.0;
};

// The nearest qualifying segment over the given roads, in their order.
std::optional<RoadNearHeading> road_segments_near_heading(std::span<const Road* const> roads,
                                                          const Point& position, double heading);
std::optional<RoadNearHeading> road_segments_near_heading(std::span<const Road> roads, const Point& position,
                                                          double heading);

// Indices of all places, nearest first by exact distance; equal distances
// keep the area's order and a NaN distance comes after every number.
std::vector<std::size_t> places_by_distance(const Area& area, double lat, double lon);
// That order with each place's distance (haversine_m from the position).
std::vector<std::pair<double, std::size_t>> places_nearest_first(const Area& area, double lat, double lon);
// That order over (distance, index) pairs.
bool nearer_in_order(const std::pair<double, std::size_t>& a, const std::pair<double, std::size_t>& b);

// A distance as a whole number in the order of distance_less: equal keys
// for equal distances and for every NaN, which comes after every number.
std::uint64_t distance_order_key(double d);
struct KeyedIndex {
  std::uint64_t key = 0;
  std::size_t index = 0;
};
// Sorts by key, equal keys by index, given the pairs in increasing index:
// with distance_order_key, the order of places_by_distance.
void sort_keyed_indices(std::vector<KeyedIndex>& items);

inline constexpr double kCoverageMarginM = 30.0;
inline constexpr double kNearbyRadiusCapM = 800.0;
inline constexpr double kAheadHalfAngleDeg = 45.0;

// True when the position is valid and within radius - 30 m of the centre.
bool area_covers(const Area& area, double lat, double lon);

// Whether the place at `index` belongs in Around me (ahead false) or Ahead of
// me (ahead true) seen from the position with the heading.
bool filter_nearby_place(const Area& area, double lat, double lon, double heading, bool ahead,
                         std::size_t index);

// Whether a place is worth a description.
bool is_notable_place(const Place& place);

}  // namespace vl
