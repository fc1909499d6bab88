#pragma once

// Walking routes, and driving routes of the Fastest preference, from an OSRM
// route server, and the route cache of the data folder that serves a route
// asked again without the network. Worker thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"

namespace vl {

inline constexpr char kWalkingRouterUrlVariable[] = "VANTERLOOK_ROUTER_URL";
inline constexpr char kDrivingRouterUrlVariable[] = "VANTERLOOK_DRIVING_ROUTER_URL";
inline constexpr char kDefaultWalkingRouterUrl[] =
    "https://routing.openstreetmap.de/routed-foot/route/v1/foot";
inline constexpr char kDefaultDrivingRouterUrl[] =
    "https://routing.openstreetmap.de/routed-car/route/v1/driving";
inline constexpr std::string_view kInvalidRouteEndpoints = "Invalid route endpoints";

// The endpoint base, read at every request: the variable unchanged when set
// (even empty), else the default.
std::string osrm_router_url(bool driving);

// "route_{foot|car_v2}_{lat:.6}_{lon:.6}_{lat:.6}_{lon:.6}.json", origin first.
std::string route_cache_name(bool driving, const Point& origin, const Point& destination);
// The older walking name without a profile word; read, never written.
std::string older_walking_route_cache_name(const Point& origin, const Point& destination);

// The cache, then (after the pacing step) the server, with one driving retry
// of a wider destination radius when the destination was not matched to a
// road. A fetched route is cached before it is returned; a route that
// cannot be cached is not returned. On success the route carries the
// destination's name.
Result<Route> request_osrm_route(WorkerContext& context, double origin_lat, double origin_lon,
                                 RouteDestination destination, bool driving);

struct OsrmReply {
  std::uint16_t status = 0;
  std::string body;
};
// GET url?steps=true&geometries=geojson&overview=full&radiuses=..&generate_hints=false;
// any status comes back; only a failed exchange is an error ("Route request failed: {}").
Result<OsrmReply> osrm_get(const HttpClient& client, const std::string& url, const std::string& radiuses);

// The stored route exactly as read, not yet rebuilt.
Result<Route> load_cached_route(std::string_view file_name);
Status save_cached_route(std::string_view file_name, const Route& route);

// "The route is not kept for offline use: {why}." for a route that arrived
// but whose cache file could not be written; the route is used all the same.
std::string route_cache_error(std::string_view file_name, std::string_view error);
// Every "walking" becomes "driving", then every "Walking" "Driving".
std::string to_driving_wording(std::string_view text);
std::string route_error_wording(bool driving, std::string_view text);
// The top-level string `message` of an object, else nothing.
std::optional<std::string> json_error_message(const json::Value& value);
// "404 Not Found"; "599 <unknown status code>" for a status without a phrase.
std::string http_status_text(std::uint16_t status);
std::string valhalla_default_url();

}  // namespace vl
