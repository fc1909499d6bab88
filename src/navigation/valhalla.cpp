/*
 * Gets driving routes that favour smaller roads or avoid motorways, from cached files or a
 * Valhalla server. The preference takes part in both the file name and the request body, so the
 * two variants never share a cached route. On a miss, one paced POST asks for a reply in OSRM
 * form, which lets the OSRM driving parser and cache helpers do the rest.
 */
#include "navigation/valhalla.hpp"

#include <utility>

#include "common/format.hpp"
#include "common/json_writer.hpp"
#include "data/system.hpp"
#include "navigation/osrm_reply.hpp"
#include "navigation/osrm_request.hpp"

namespace vl {

namespace {

json::Value location(const Point& p) { return json::Object{{"lat", p.lat}, {"lon", p.lon}}; }

}  // namespace

// Anything but AvoidMotorways counts as "local", Fastest included, so callers should send Fastest
// to the OSRM request instead.
std::string_view valhalla_cache_word(RoutePreference preference) {
  return preference == RoutePreference::AvoidMotorways ? "no_motorways" : "local";
}

std::string_view valhalla_preference_wording(RoutePreference preference) {
  return preference == RoutePreference::AvoidMotorways ? "Avoid motorways" : "Prefer smaller roads";
}

std::string valhalla_cache_name(RoutePreference preference, const Point& origin, const Point& destination) {
  std::string name = "route_car_v2_";
  name += valhalla_cache_word(preference);
  // Latitude precedes longitude and the origin comes first. Order and precision are part of the
  // key; changing either orphans the files already stored.
  for (double v : {origin.lat, origin.lon, destination.lat, destination.lon}) {
    name += '_';
    name += format_fixed(v, 6);
  }
  name += ".json";
  return name;
}

std::string valhalla_body(RoutePreference preference, const Point& origin, const Point& destination) {
  // Avoiding motorways excludes them outright, while preferring local roads only sets their weight
  // to 0, so a motorway may still be used.
  json::Member option = preference == RoutePreference::AvoidMotorways ? json::Member{"exclude_highways", true}
                                                                      : json::Member{"use_highways", 0};
  json::Value body = json::Object{
      {"locations", json::Array{location(origin), location(destination)}},
      {"costing", "auto"},
      {"costing_options", json::Object{{"auto", json::Object{std::move(option)}}}},
      {"format", "osrm"},
      {"shape_format", "geojson"},
  };
  // Sorting fixes the byte order whatever order the members are listed in above: costing,
  // costing_options, format, locations, shape_format.
  json::sort_members(body);
  return json::to_string(body);
}

std::string valhalla_url() {
  if (auto value = environment_text(kValhallaUrlVariable)) return *value;
  return valhalla_default_url();
}

Result<Route> request_valhalla_route(WorkerContext& context, const Point& origin,
                                     RouteDestination destination, RoutePreference preference) {
  const Point target = destination.point;
  if (!is_valid(origin) || !is_valid(target)) return make_error(std::string(kInvalidRouteEndpoints));
  const std::string cache_name = valhalla_cache_name(preference, origin, target);
  // A file that cannot be read or rebuilt is a miss, never a failure.
  if (Result<Route> stored = load_cached_route(cache_name)) {
    if (Result<Route> rebuilt = rebuild_route(std::move(stored).value())) {
      Route route = std::move(rebuilt).value();
      // The cache key has no name in it, so the name of this request replaces the stored one.
      route.name = std::move(destination.name);
      return route;
    }
  }
  pace_request(context);
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = valhalla_url();
  request.set_json_body(valhalla_body(preference, origin, target));
  request.timeout = kValhallaTimeout;
  // The status is not looked at below, so an HTTP failure has to come back from send as an error.
  request.check_status = true;
  HttpResult reply = context.client->send(request);
  if (!reply) {
    return make_error("Driving route with " + std::string(valhalla_preference_wording(preference)) +
                      " unavailable: " + reply.error());
  }
  Result<Route> route = parse_osrm_driving_route(std::move(destination.name), target, reply->body);
  // The parser shares checks whose messages speak of walking, so they are reworded for a drive.
  if (!route) return make_error(to_driving_wording(route.error()));
  if (Status saved = save_cached_route(cache_name, *route); !saved) {
    // A failed save is only noted in the context; the fetched route is still returned.
    context.not_kept = route_cache_error(cache_name, saved.error());
  }
  return route;
}

}  // namespace vl
