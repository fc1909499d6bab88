#pragma once

// How the virtual drive reads the map around the car: which roads a car may
// use, the speed to aim for where it is, the road texture of the cabin sound
// and whether a live-traffic segment still belongs to the car's road. Pure
// functions over the loaded neighbourhood.

#include <span>
#include <string_view>
#include <vector>

#include "common/point.hpp"
#include "map/records.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::explore {

// The road under the car for the speed estimate: within 25 m and along the
// heading either way. The texture looks 25 m around, whatever the direction.
inline constexpr double kRoadFactorRadiusM = 25.0;
// Estimates by class never leave this range; a mapped limit is taken as it is.
inline constexpr double kMinEstimateKmh = 10.0;
inline constexpr double kMaxEstimateKmh = 130.0;
// Places (without crossings and address points) within 300 m that make a
// road built-up (12) or suburban (3).
inline constexpr double kSurroundingsRadiusM = 300.0;
inline constexpr int kBuiltUpPlaces = 12;
inline constexpr int kSuburbanPlaces = 3;
// A flow segment belongs to the car's road within 35 m and 55 degrees.
inline constexpr double kFlowMatchRadiusM = 35.0;
inline constexpr double kFlowMatchToleranceDeg = 55.0;

// The 14 classes a car may use, compared exactly.
bool is_drivable_highway(std::string_view highway);

struct DriveSpeed {
  double kmh = 0.0;
  bool mapped = false;  // a mapped speed limit, not an estimate
};

// Each scan below goes over the whole area, or with an index of it over what
// lies near the position only, with the same result.

DriveSpeed estimate_drive_speed(const Area& area, double lat, double lon, double heading,
                                const FallbackSpeeds& fallback, const AreaIndex* index = nullptr);

// 0.75 on motorways and trunk roads, 1.15 on service roads and living
// streets, 1.0 on any other drivable road within 25 m and off the roads.
double road_class_factor(const Area& area, double lat, double lon, const AreaIndex* index = nullptr);

// The roads a scan reaching `reach_m` around the position looks at, in the
// area's order.
std::vector<const Road*> roads_to_scan(const Area& area, const AreaIndex* index, double lat, double lon,
                                       double reach_m);

// The places within `radius_m` of the position (closer than it when
// `strictly`), crossings and address points left out, counted no further
// than `cap`.
int count_surrounding_places(const Area& area, const AreaIndex* index, double lat, double lon,
                             double radius_m, bool strictly, int cap);

// Unlike the road match of the estimate, direction counts: the opposite
// carriageway does not match.
bool flow_segment_matches(std::span<const Point> points, double lat, double lon, double heading);

// An angle difference brought into [-180, 180).
double signed_angle(double degrees);

}  // namespace vl::explore
