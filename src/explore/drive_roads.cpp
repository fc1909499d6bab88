/*
 * Answers questions about the roads and places around a position without keeping any state. Scans
 * take their roads from roads_to_scan, which hides whether an index narrows them, and then drop
 * roads that cars may not use. The speed estimate finds the road along the heading, prefers its
 * mapped limit and otherwise falls back to the road class, counting nearby places only when the
 * class alone does not settle it. The flow match works on a bare line of points and needs no area.
 */
#include "explore/drive_roads.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/limit_box.hpp"
#include "map/nearest.hpp"

namespace vl::explore {

namespace {

// Metres of great circle per degree of latitude: a latitude difference alone
// already puts a point at least this far per degree, so places beyond it in
// latitude need no trigonometry.

double clamp_estimate(double kmh) { return std::clamp(kmh, kMinEstimateKmh, kMaxEstimateKmh); }

bool counts_as_surroundings(const Place& place) {
  return place.kind != "crossing" && place.kind != "address";
}

// The class settles the speed for the fast and the slow roads. The rest, such as primary or
// unclassified, run through towns and open country alike, so the places around the position
// decide.
double class_speed(const Road& road, const Area& area, const AreaIndex* index, double lat, double lon,
                   const FallbackSpeeds& fallback) {
  const std::string& c = road.highway;
  if (c == "motorway" || c == "trunk") return clamp_estimate(fallback.open_road);
  if (c == "motorway_link" || c == "trunk_link") return clamp_estimate(fallback.rural);
  if (c == "residential") return clamp_estimate(fallback.built_up);
  // Six tenths of the built-up speed: 50 gives 30 km/h, while 15 would give 9 and is raised to 10.
  if (c == "living_street" || c == "service") return clamp_estimate(std::max(0.6 * fallback.built_up, 10.0));
  // Counting stops at the built-up threshold, since more places would not change the choice. With
  // 12 the road is built-up, with 3 to 11 suburban, with fewer rural.
  const int places =
      count_surrounding_places(area, index, lat, lon, kSurroundingsRadiusM, false, kBuiltUpPlaces);
  if (places >= kBuiltUpPlaces) return clamp_estimate(fallback.built_up);
  if (places >= kSuburbanPlaces) return clamp_estimate(fallback.suburban);
  return clamp_estimate(fallback.rural);
}

}  // namespace

// A new class must go under the case of its exact length, or it is never matched.
bool is_drivable_highway(std::string_view h) {
  // By length first: every road of every scan is asked.
  switch (h.size()) {
    case 5:
      return h == "trunk";
    case 7:
      return h == "primary" || h == "service";
    case 8:
      return h == "motorway" || h == "tertiary";
    case 9:
      return h == "secondary";
    case 10:
      return h == "trunk_link";
    case 11:
      return h == "residential";
    case 12:
      return h == "primary_link" || h == "unclassified";
    case 13:
      return h == "motorway_link" || h == "tertiary_link" || h == "living_street";
    case 14:
      return h == "secondary_link";
    default:
      return false;
  }
}

// std::fmod keeps the sign of its dividend, so a negative remainder is lifted by a full turn
// before the shift back. 350 becomes 530, then 170, then -10; -190 becomes -10, then 350, then
// 170. Exactly 180 comes out as -180.
double signed_angle(double degrees) {
  double r = std::fmod(degrees + 180.0, 360.0);
  if (r < 0.0) r += 360.0;
  return r - 180.0;
}

DriveSpeed estimate_drive_speed(const Area& area, double lat, double lon, double heading,
                                const FallbackSpeeds& fallback, const AreaIndex* index) {
  std::vector<const Road*> drivable = roads_to_scan(area, index, lat, lon, kAlongHeadingRadiusM);
  // A road with fewer than two points has no segment to lie on. Filtering first also keeps a
  // footpath beside the car from being chosen as the road under it.
  std::erase_if(drivable, [](const Road* road) {
    return road->points.size() < 2 || !is_drivable_highway(road->highway);
  });
  const std::optional<RoadNearHeading> under = road_segments_near_heading(drivable, Point{lat, lon}, heading);
  if (!under) return {clamp_estimate(fallback.suburban), false};
  if (under->road->maxspeed_kmh) return {*under->road->maxspeed_kmh, true};
  return {class_speed(*under->road, area, index, lat, lon, fallback), false};
}

double road_class_factor(const Area& area, double lat, double lon, const AreaIndex* index) {
  const std::vector<const Road*> roads = roads_to_scan(area, index, lat, lon, kRoadFactorRadiusM);
  const LocalFrame frame(Point{lat, lon});
  const LimitBox box(frame.origin(), kRoadFactorRadiusM);
  // Seeded just above the limit, so that a road exactly 25 m away counts and
  // only a strictly nearer one replaces an earlier road.
  const Road* nearest = nullptr;
  double best = std::nextafter(kRoadFactorRadiusM, 1e300);
  for (const Road* road : roads) {
    if (road->points.size() < 2 || !is_drivable_highway(road->highway)) continue;
    for_each_segment_in_box(box, frame, road->points,
                            [&](std::size_t, double x0, double y0, double x1, double y1) {
                              // A cheap test against the best distance so far, which spares the
                              // projection for segments that cannot win. It gets sharper as nearer
                              // roads are found.
                              if (frame.segment_farther_than(x0, y0, x1, y1, best)) return;
                              const Point p = frame.project_point(x0, y0, x1, y1);
                              const double d = frame.distance_m(p.lat, p.lon);
                              if (distance_less(d, best)) {
                                best = d;
                                nearest = road;
                              }
                            });
  }
  if (nearest == nullptr) return 1.0;
  const std::string& c = nearest->highway;
  if (c == "motorway" || c == "trunk") return 0.75;
  if (c == "service" || c == "living_street") return 1.15;
  return 1.0;
}

std::vector<const Road*> roads_to_scan(const Area& area, const AreaIndex* index, double lat, double lon,
                                       double reach_m) {
  // With an index the list may still hold roads beyond the reach, so callers measure for
  // themselves. The pointers refer into the area and hold only while its roads stay unchanged.
  if (index != nullptr) return index->roads_near(area, Point{lat, lon}, reach_m);
  std::vector<const Road*> all;
  all.reserve(area.roads.size());
  for (const Road& road : area.roads) all.push_back(&road);
  return all;
}

int count_surrounding_places(const Area& area, const AreaIndex* index, double lat, double lon,
                             double radius_m, bool strictly, int cap) {
  // A latitude difference alone already puts a place this far away, so
  // places beyond it in latitude need no trigonometry.
  const double lat_limit = radius_m / kMetresPerDegreeLat * (1.0 + 1e-6);
  int count = 0;
  // Returns whether to go on: true also for a place passed over, false once the cap is reached.
  // The place that reaches the cap is counted, so a cap of 12 gives at most 12.
  auto counts = [&](const Place& place) {
    if (std::fabs(place.point.lat - lat) > lat_limit || !counts_as_surroundings(place)) return true;
    const double d = haversine_m(lat, lon, place.point.lat, place.point.lon);
    if (strictly ? d < radius_m : d <= radius_m) ++count;
    return count < cap;
  };
  if (index != nullptr) {
    index->visit_places_near(area, Point{lat, lon}, radius_m, counts);
  } else {
    for (const Place& place : area.places) {
      if (!counts(place)) break;
    }
  }
  return count;
}

bool flow_segment_matches(std::span<const Point> points, double lat, double lon, double heading) {
  if (points.size() < 2) return false;
  const LocalFrame frame(Point{lat, lon});
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i];
    // Written as a negation so that a distance that is not a number is passed over too.
    if (!(frame.project(a, b).distance_m <= kFlowMatchRadiusM)) continue;
    // The bearing runs from the earlier point to the later, so the order of the points gives the
    // direction of travel. With a heading of 20, a segment bearing 350 differs by -30 and matches;
    // the same segment reversed bears 170, differs by 150 and does not.
    if (std::fabs(signed_angle(initial_bearing(a, b) - heading)) <= kFlowMatchToleranceDeg) return true;
  }
  return false;
}

}  // namespace vl::explore
