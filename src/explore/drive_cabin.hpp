#pragma once

// What the cabin sound hears of the drive: the car and its surroundings,
// worked out in every drive step (publish_drive_cabin_sound).

#include <cstdint>
#include <optional>

#include "map/records.hpp"
#include "navigation/route.hpp"
#include "services/payloads.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::explore {

// Places (without crossings and address points) closer than this make the
// country less open and the road smoother.
inline constexpr double kRoughnessPlacesM = 1000.0;
inline constexpr int kRoughnessFullPlaces = 45;
// Places within this, counted up to 24, and the nearest drivable road within
// 30 m make the traffic around the car.
inline constexpr double kTrafficPlacesM = 600.0;
inline constexpr int kTrafficPlaceCap = 24;
inline constexpr double kTrafficRoadM = 30.0;

// 0.08..1: rough in open country, smoother among places, by the road class.
// With an index of the area, the same from what lies near the car only.
double cabin_road_roughness(const Area& area, double lat, double lon, const AreaIndex* index = nullptr);

// 0.08..0.95, from the places and the road around the car and a slow live
// traffic flow; an index as above.
double cabin_traffic_density(const Area& area, const std::optional<TrafficFlowSegment>& flow, double lat,
                             double lon, const AreaIndex* index = nullptr);

// -1 or +1 when a turn of 30 to 160 degrees lies from 5 m behind to about 5 s
// ahead (35..140 m) of `travelled_m` at `speed_kmh`, else 0.
std::int8_t cabin_indicator(const Route& route, double travelled_m, double speed_kmh);

}  // namespace vl::explore
