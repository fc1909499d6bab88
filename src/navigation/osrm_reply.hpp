#pragma once

// OSRM-form route replies (OSRM walking and driving, Valhalla asked in OSRM
// form) read into a Route, and the spoken wording of every step. Walking
// steps give the turn angle and the bearing; driving steps name the
// manoeuvre and the road without an angle.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/point.hpp"
#include "common/result.hpp"
#include "navigation/route.hpp"

namespace vl {

// The failure texts name walking routes; driving callers reword them.
inline constexpr std::string_view kNoRouteReturned = "No walking route returned";
inline constexpr std::string_view kRouteLegsMissing = "Route legs missing";
inline constexpr std::string_view kRouteStepsMissing = "Route instructions missing";
inline constexpr std::string_view kRouteGeometryMissing = "Route geometry missing";
inline constexpr std::string_view kInvalidRouteLongitude = "Invalid route longitude";
inline constexpr std::string_view kInvalidRouteLatitude = "Invalid route latitude";
inline constexpr std::string_view kInvalidRouteCoordinates = "Invalid route coordinates";

// The first route of the reply, every leg and step in order, through
// build_route; a roundabout's or rotary's steps keep their kind, walking and
// driving alike. `name` becomes the route's name.
Result<Route> route_from_osrm(std::string name, Point destination, std::string_view body, bool driving);
Result<Route> parse_osrm_walking_route(std::string name, Point destination, std::string_view body);
Result<Route> parse_osrm_driving_route(std::string name, Point destination, std::string_view body);

// (after - before) brought into [-180, 180); positive turns right.
double bearing_change(double before, double after);

// "Continue straight", "Turn around 180 degrees" or "Turn left 35 degrees".
std::string turn_phrase(double before, double after);

// The driving instruction of one step, by its type and modifier.
std::string car_instruction(std::string_view type, std::string_view modifier, std::string_view way_name,
                            std::optional<std::uint64_t> exit);

// What a roundabout step without an exit number says in its place.
std::string_view default_exit_text();

}  // namespace vl
