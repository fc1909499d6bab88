#pragma once

// Driving routes that prefer smaller roads or avoid motorways, from a
// Valhalla route server asked for a reply in OSRM form. Worker thread only.

#include <chrono>
#include <string>
#include <string_view>

#include "common/point.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"
#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"
#include "navigation/route_preference.hpp"

namespace vl {

inline constexpr char kValhallaUrlVariable[] = "VANTERLOOK_VALHALLA_URL";
inline constexpr std::chrono::seconds kValhallaTimeout{55};

// "local" or "no_motorways": the word of the route cache file.
std::string_view valhalla_cache_word(RoutePreference preference);

// "Prefer smaller roads" or "Avoid motorways", as failure texts name it.
std::string_view valhalla_preference_wording(RoutePreference preference);

// "route_car_v2_{word}_{lat:.6}_{lon:.6}_{lat:.6}_{lon:.6}.json", origin first.
std::string valhalla_cache_name(RoutePreference preference, const Point& origin, const Point& destination);

// The compact request body, members of every object in ascending byte order.
std::string valhalla_body(RoutePreference preference, const Point& origin, const Point& destination);

// The variable's value unchanged when it is set (an empty one included), else
// the built-in default.
std::string valhalla_url();

// A route for PreferLocal or AvoidMotorways: the cache file, else (after the
// pacing step) one POST to the server, whose OSRM-form reply is read with
// driving wording and cached before it is returned. The route carries the
// destination's name.
Result<Route> request_valhalla_route(WorkerContext& context, const Point& origin,
                                     RouteDestination destination, RoutePreference preference);

}  // namespace vl
