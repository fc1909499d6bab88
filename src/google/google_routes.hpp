#pragma once

// Google Routes: walking and driving routes with one instruction per usable
// step, the arrival, and the cruise speed of each step for the virtual drive.

#include <string>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"
#include "navigation/route_preference.hpp"

namespace vl {

inline constexpr char kRoutesPath[] = "/directions/v2:computeRoutes";
inline constexpr char kRoutesFieldMask[] =
    "routes.legs.steps.polyline,routes.legs.steps.navigationInstruction,routes.legs.steps.distanceMeters,"
    "routes.legs.steps.staticDuration";
inline constexpr double kMinCruiseKmh = 15.0;
inline constexpr double kMaxCruiseKmh = 115.0;

// Highways are avoided exactly when a driving route's preference is not Fastest.
HttpRequest google_route_request(const GoogleHosts& hosts, const std::string& key, const Point& origin,
                                 const Point& destination, bool driving, RoutePreference preference);

// The route of a reply's first route and first leg, named after the destination.
Result<Route> route_from_google_reply(const json::Value& reply, const RouteDestination& destination);

// A driving route's failures say "driving" where a walking one's say "walking".
Result<Route> request_google_route(WorkerContext& context, const Point& origin,
                                   const RouteDestination& destination, bool driving,
                                   RoutePreference preference);

}  // namespace vl
