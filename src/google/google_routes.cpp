/*
 * Builds a Google route request and turns the reply into a Route of points, maneuvers and cruise
 * speeds. request_google_route loads the key, sends the request and passes the reply to
 * route_from_google_reply, which walks the steps of the first leg. Points, maneuvers and speeds
 * share one measure, the distance along the points kept so far, so a step's start must be taken
 * before its points are added. One malformed step fails the whole route, while a step with fewer
 * than two points is passed over.
 */
#include "google/google_routes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "common/failure_text.hpp"
#include "common/unicode_text.hpp"
#include "google/google_key.hpp"
#include "google/google_request.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"
#include "navigation/osrm_request.hpp"

namespace vl {

namespace {

// Points closer than this to the last kept point are dropped, such as the shared point where one
// step ends and the next begins.
constexpr double kDuplicatePointM = 0.01;

json::Value waypoint(const Point& p) {
  return json::Object{
      {"location", json::Object{{"latLng", json::Object{{"latitude", p.lat}, {"longitude", p.lon}}}}}};
}

// Null for a missing, empty or non-array value and for a first element that is no object, so
// lookups can be chained without further checks.
const json::Value* first_object(const json::Value* array) {
  if (array == nullptr || !array->is_array() || array->as_array()->empty()) return nullptr;
  const json::Value& first = array->as_array()->front();
  return first.is_object() ? &first : nullptr;
}

// The seconds of a duration such as "61.5s"; nothing unless positive.
std::optional<double> duration_seconds(const json::Value* value) {
  const std::string* text = value ? value->as_string() : nullptr;
  if (text == nullptr || text->empty() || text->back() != 's') return std::nullopt;
  std::optional<double> seconds = parse_decimal(std::string_view(*text).substr(0, text->size() - 1));
  // Written as a negation so that NaN is refused too. The caller divides by this value, so zero
  // must not get through.
  if (!seconds || !(*seconds > 0.0)) return std::nullopt;
  return seconds;
}

// The step's geometry, longitude first in each position.
Result<std::vector<Point>> step_points(const json::Value& step) {
  // Each level is checked to be an object before the next lookup; a break anywhere in the chain
  // ends in the same error.
  const json::Value* polyline = step.is_object() ? step.find("polyline") : nullptr;
  const json::Value* line = polyline && polyline->is_object() ? polyline->find("geoJsonLinestring") : nullptr;
  const json::Value* coordinates = line && line->is_object() ? line->find("coordinates") : nullptr;
  if (coordinates == nullptr || !coordinates->is_array())
    return make_error("Google route step has no geometry");
  std::vector<Point> points;
  for (const json::Value& position : *coordinates->as_array()) {
    const json::Array* pair = position.as_array();
    std::optional<double> lon = pair && !pair->empty() ? (*pair)[0].to_double() : std::nullopt;
    if (!lon) return make_error("Invalid Google route longitude");
    // The pair cannot be null here, because a longitude was read from it. A third number, such as
    // a height, is ignored.
    std::optional<double> lat = pair->size() > 1 ? (*pair)[1].to_double() : std::nullopt;
    if (!lat) return make_error("Invalid Google route latitude");
    if (!std::isfinite(*lat) || std::fabs(*lat) > 85.0 || !std::isfinite(*lon) || std::fabs(*lon) > 180.0) {
      return make_error("Invalid Google route point");
    }
    points.push_back({*lat, *lon});
  }
  return points;
}

// Google writes a second sentence of an instruction on its own line
// ("Sharp left\nDestination will be on the right"): each line is a sentence.
std::string instruction_sentences(std::string_view given) {
  std::string text;
  while (!given.empty()) {
    // The last line has no break, and find_first_of then gives npos; the minimum turns that into
    // the remaining length.
    const std::size_t end = std::min(given.find_first_of("\r\n"), given.size());
    // The split comes before the control characters are removed, since the line breaks are among
    // them.
    std::string line = without_control_characters(given.substr(0, end));
    // Steps over the break as well. A "\r\n" leaves an empty line between its two characters,
    // which is skipped below.
    given.remove_prefix(std::min(end + 1, given.size()));
    std::string_view sentence = trim_unicode_white_space(line);
    // Full stops at the end go, because the joining adds its own: "Turn left.\nKeep right."
    // becomes "Turn left. Keep right".
    while (!sentence.empty() && sentence.back() == '.') {
      sentence.remove_suffix(1);
      sentence = trim_unicode_white_space(sentence);
    }
    if (sentence.empty()) continue;
    if (!text.empty()) text += ". ";
    text += sentence;
  }
  return text;
}

// The step's instruction; none for a step without one.
std::string given_instruction(const json::Value& step) {
  // Needs a step that is an object, which step_points has already made sure of when this is
  // called. The raw string is read rather than google_text, which would strip the line breaks that
  // part the sentences.
  const std::string* given = google_string(step.find("navigationInstruction"), "instructions");
  return given ? instruction_sentences(*given) : std::string();
}

}  // namespace

HttpRequest google_route_request(const GoogleHosts& hosts, const std::string& key, const Point& origin,
                                 const Point& destination, bool driving, RoutePreference preference) {
  json::Object body = {
      {"destination", waypoint(destination)},
      {"languageCode", "en-US"},
      {"origin", waypoint(origin)},
      {"polylineEncoding", "GEO_JSON_LINESTRING"},
      {"polylineQuality", "HIGH_QUALITY"},
      {"travelMode", driving ? "DRIVE" : "WALK"},
      // Instructions say their distances in metres, as every other sentence.
      {"units", "METRIC"},
  };
  // These two members are sent for driving only. Appending them out of order does no harm, as
  // google_json_body sorts the members.
  if (driving) {
    body.push_back(
        {"routeModifiers", json::Object{{"avoidHighways", preference != RoutePreference::Fastest}}});
    body.push_back({"routingPreference", "TRAFFIC_UNAWARE"});
  }
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = hosts.routes + kRoutesPath;
  request = set_google_key_header(std::move(request), key);
  request.headers.push_back({"X-Goog-FieldMask", kRoutesFieldMask, false});
  request.set_json_body(google_json_body(std::move(body)));
  return request;
}

Result<Route> route_from_google_reply(const json::Value& reply, const RouteDestination& destination) {
  const json::Value* route = first_object(reply.find("routes"));
  const json::Value* leg = route ? first_object(route->find("legs")) : nullptr;
  const json::Value* steps = leg ? leg->find("steps") : nullptr;
  if (steps == nullptr || !steps->is_array()) return make_error("Google returned no route steps");

  std::vector<Point> points;
  std::vector<Maneuver> maneuvers;
  std::vector<std::pair<double, double>> cruise;
  double along = 0.0;
  bool unworded = false;  // the last maneuver has no instruction of its own
  for (const json::Value& step : *steps->as_array()) {
    Result<std::vector<Point>> own = step_points(step);
    if (!own) return make_error(own.error());
    // A bearing needs two points. Such a step adds no points, speed or instruction.
    if (own->size() < 2) continue;

    const double start = along;
    const json::Value* meters = step.find("distanceMeters");
    std::optional<double> distance = meters ? meters->to_double() : std::nullopt;
    if (distance && *distance > 0.0) {
      if (std::optional<double> seconds = duration_seconds(step.find("staticDuration"))) {
        // Metres per second times 3.6, held within the limits: 250 m in 18 s gives 50 km/h, 10 m
        // in 5 s gives 7.2 and is raised to 15, 1000 m in 25 s gives 144 and is lowered to 115. A
        // step without a positive distance and duration adds no entry.
        cruise.emplace_back(start,
                            std::min(std::max(*distance / *seconds * 3.6, kMinCruiseKmh), kMaxCruiseKmh));
      }
    }
    for (const Point& p : *own) {
      if (points.empty()) {
        points.push_back(p);
        continue;
      }
      // Measured from the last kept point, not the last one read, so a run of tiny moves is kept
      // once it adds up to a centimetre away. The distance along grows only with kept points and
      // therefore matches the geometry, whatever distanceMeters says.
      const double gap = haversine_m(points.back(), p);
      if (gap < kDuplicatePointM) continue;
      along += gap;
      points.push_back(p);
    }
    std::string text = given_instruction(step);
    const bool without_words = text.empty();
    if (without_words) {
      // Steps without a word of their own are one stretch of the route.
      if (!maneuvers.empty() && unworded) continue;
      text = maneuvers.empty() ? "Head along the route" : "Continue along the route";
    }
    unworded = without_words;
    maneuvers.push_back({start, std::move(text), initial_bearing((*own)[0], (*own)[1])});
  }
  // Reached when no step had two points, or when all points fell within a centimetre of the first.
  if (points.size() < 2) return make_error("Google route has no usable geometry");
  const double last_bearing = maneuvers.empty() ? 0.0 : maneuvers.back().bearing;
  // The arrival lies at the full length and keeps the bearing of the maneuver before it, having no
  // onward segment of its own.
  maneuvers.push_back({along, "Arrive at your destination", last_bearing});

  Result<Route> built =
      build_route(destination.name, destination.point, std::move(points), std::move(maneuvers));
  if (!built) return built;
  // Set afterwards, as build_route is not given the speeds.
  built->cruise_speeds = std::move(cruise);
  return built;
}

Result<Route> request_google_route(WorkerContext& context, const Point& origin,
                                   const RouteDestination& destination, bool driving,
                                   RoutePreference preference) {
  Result<std::string> key = load_google_key();
  if (!key) return make_error(key.error());
  Result<json::Value> reply = send_google_request(
      *context.client,
      google_route_request(context.google_hosts, *key, origin, destination.point, driving, preference),
      kRouteLabel);
  // Sending and reading failures both pass through the same wording, so the sentence names the
  // travel mode either way.
  if (!reply) return make_error(route_error_wording(driving, reply.error()));
  Result<Route> route = route_from_google_reply(*reply, destination);
  if (!route) return make_error(route_error_wording(driving, route.error()));
  return route;
}

}  // namespace vl
