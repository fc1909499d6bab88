/*
 * Answers a route request from the cached JSON files when it can, and from an OSRM server
 * otherwise. Endpoints are checked first, then the cache is looked up by a file name made from the
 * coordinates, and a miss goes through the pacing step to an HTTP GET. A reply with a 2xx status
 * is parsed into a route, saved under that same name and returned; other replies become one error
 * sentence. The cache, wording and status helpers further down also serve the Valhalla requests,
 * which keep their files beside these.
 */
#include "navigation/osrm_request.hpp"

#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "navigation/osrm_reply.hpp"

namespace vl {

namespace {

// One radius in metres per coordinate, in the order of the path, so the second number belongs to
// the destination.
constexpr char kFirstRadiuses[] = "100;100";
// The destination may lie farther from a road a car can reach.
constexpr char kRetryRadiuses[] = "100;500";
constexpr int kBadRequest = 400;

// Used for both URLs and cache names, so two points that agree to six decimals, about 0.1 m of
// latitude, ask for the same route and share one file.
std::string six(double value) { return format_fixed(value, 6); }

// Longitude comes first here, as OSRM expects, while the cache names put latitude first. A point
// at lat 52.5, lon 13.4 becomes "13.400000,52.500000".
std::string coordinates_path(const Point& origin, const Point& destination) {
  return six(origin.lon) + "," + six(origin.lat) + ";" + six(destination.lon) + "," + six(destination.lat);
}

std::string pair_name(const Point& origin, const Point& destination) {
  return six(origin.lat) + "_" + six(origin.lon) + "_" + six(destination.lat) + "_" + six(destination.lon) +
         ".json";
}

// An unreadable file and a route that fails the checks of build_route both count as a miss, so a
// damaged cache file leads to a new request instead of an error.
std::optional<Route> cached_route(std::string_view file_name, const std::string& destination_name) {
  Result<Route> stored = load_cached_route(file_name);
  if (!stored) return std::nullopt;
  Result<Route> rebuilt = rebuild_route(std::move(stored).value());
  if (!rebuilt) return std::nullopt;
  Route route = std::move(rebuilt).value();
  // The file name holds coordinates only, so the stored name may come from an earlier request that
  // called the same place something else.
  route.name = destination_name;
  return route;
}

// A driving destination that the server could not put on a road.
bool destination_unmatched(const std::string& body) {
  Result<json::Value> parsed = json::parse(body);
  // A body that is not a JSON object simply means no retry; find is called only on an object.
  if (!parsed || !parsed->is_object()) return false;
  const json::Value* code = parsed->find("code");
  const json::Value* message = parsed->find("message");
  // OSRM counts coordinates from zero, so "coordinate 1" is the destination. An unmatched origin,
  // "coordinate 0", returns false, since the retry widens only the destination's radius.
  return code && code->as_string() && *code->as_string() == "NoSegment" && message && message->as_string() &&
         message->as_string()->find("coordinate 1") != std::string::npos;
}

// The phrases are string literals, so the pointers stay valid for the whole run.
struct StatusPhrase {
  std::uint16_t status;
  const char* phrase;
};

constexpr StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// The search resumes after the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched text must not be empty, because an empty one is found at every
// position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string osrm_router_url(bool driving) {
  if (auto value = environment_text(driving ? kDrivingRouterUrlVariable : kWalkingRouterUrlVariable)) {
    return *value;
  }
  return driving ? kDefaultDrivingRouterUrl : kDefaultWalkingRouterUrl;
}

// The prefix keeps profiles apart: the same two points give "route_foot_..." for walking and
// "route_car_v2_..." for driving. Valhalla routes add a further word after "car_v2", so they do
// not collide with these. Changing the prefix makes existing files unreachable.
std::string route_cache_name(bool driving, const Point& origin, const Point& destination) {
  return std::string("route_") + (driving ? "car_v2" : "foot") + "_" + pair_name(origin, destination);
}

std::string older_walking_route_cache_name(const Point& origin, const Point& destination) {
  return "route_" + pair_name(origin, destination);
}

Result<Route> request_osrm_route(WorkerContext& context, double origin_lat, double origin_lon,
                                 RouteDestination destination, bool driving) {
  const Point origin{origin_lat, origin_lon};
  const Point target = destination.point;
  // Checked before anything else, so invalid coordinates reach neither a file name nor the server.
  if (!is_valid(origin) || !is_valid(target)) return make_error(std::string(kInvalidRouteEndpoints));

  const std::string cache_name = route_cache_name(driving, origin, target);
  if (std::optional<Route> cached = cached_route(cache_name, destination.name)) return std::move(*cached);
  // Walking files may still lie under the older name. One found there is copied to the current
  // name, so the next lookup hits at once; a failed copy is ignored because the route is already
  // in hand.
  if (!driving) {
    if (std::optional<Route> older =
            cached_route(older_walking_route_cache_name(origin, target), destination.name)) {
      (void)save_cached_route(cache_name, *older);
      return std::move(*older);
    }
  }

  // Reached only after the cache has missed, so cached routes are not held up by pacing.
  pace_request(context);
  // Trailing slashes are dropped so that the join below gives exactly one, whether or not the
  // configured base ends in a slash. The empty check must precede back().
  std::string base = osrm_router_url(driving);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/" + coordinates_path(origin, target);
  Result<OsrmReply> reply = osrm_get(*context.client, url, kFirstRadiuses);
  if (!reply) return make_error(reply.error());
  // The retry replaces the reply, so the code below judges the second answer alone. It runs at
  // most once, and only for driving; a second 400 ends as an error.
  if (driving && reply->status == kBadRequest && destination_unmatched(reply->body)) {
    reply = osrm_get(*context.client, url, kRetryRadiuses);
    if (!reply) return make_error(reply.error());
  }

  if (reply->status >= 200 && reply->status <= 299) {
    // Only one branch runs, so the name is moved once. It must not be read after this point.
    Result<Route> route = driving
                              ? parse_osrm_driving_route(std::move(destination.name), target, reply->body)
                              : parse_osrm_walking_route(std::move(destination.name), target, reply->body);
    // Shared checks word their errors for walking: "The route has no usable walking geometry"
    // reaches a driver as "... driving geometry".
    if (!route) return make_error(route_error_wording(driving, route.error()));
    // The route arrived: a cache that cannot keep it never takes it away.
    if (Status saved = save_cached_route(cache_name, *route); !saved) {
      // The failure is left in the context as a notice beside a successful result, not returned as
      // an error.
      context.not_kept = route_cache_error(cache_name, saved.error());
    }
    return route;
  }
  // The server's own message is preferred. Without one the status stands in, so a 404 with a body
  // that is not JSON reads "404 Not Found".
  std::optional<std::string> detail;
  if (Result<json::Value> parsed = json::parse(reply->body)) detail = json_error_message(*parsed);
  return make_error(failure_sentence(driving ? "Driving route failed: " : "Walking route failed: ",
                                     detail.value_or(http_status_text(reply->status)),
                                     ". Any previous route is unchanged."));
}

Result<OsrmReply> osrm_get(const HttpClient& client, const std::string& url, const std::string& radiuses) {
  HttpRequest request;
  request.url = url;
  request.query = {
      {"steps", "true"},      {"geometries", "geojson"},   {"overview", "full"},
      {"radiuses", radiuses}, {"generate_hints", "false"},
  };
  HttpResult reply = client.send(request);
  if (!reply) return make_error("Route request failed: " + reply.error());
  // Braced initialisers are evaluated left to right, so the status is read before the body is
  // moved out of the reply.
  return OsrmReply{static_cast<std::uint16_t>(reply->status), std::move(reply).value().body};
}

// Parsing does not check geometry or instructions. Pass the result through rebuild_route before
// use, as both request functions do.
Result<Route> load_cached_route(std::string_view file_name) {
  Result<std::string> text = read_data_file(file_name);
  if (!text) return make_error(text.error());
  return read_route(*text);
}

Status save_cached_route(std::string_view file_name, const Route& route) {
  std::string text;
  write_route(route, text);
  return write_data_file(file_name, text);
}

std::string route_cache_error(std::string_view file_name, std::string_view error) {
  return not_kept_sentence("The route", file_name, error);
}

std::string to_driving_wording(std::string_view text) {
  // Matching is case-sensitive, so each pass handles one spelling and keeps its capital; "WALKING"
  // would stay as it is.
  return replace_all(replace_all(std::string(text), "walking", "driving"), "Walking", "Driving");
}

std::string route_error_wording(bool driving, std::string_view text) {
  return driving ? to_driving_wording(text) : std::string(text);
}

std::optional<std::string> json_error_message(const json::Value& value) {
  // An array or plain value yields nothing, as does a message that is not a string. An empty
  // string still counts as a message.
  const json::Value* message = value.is_object() ? value.find("message") : nullptr;
  if (message && message->as_string()) return *message->as_string();
  return std::nullopt;
}

std::string http_status_text(std::uint16_t status) {
  // A linear scan is enough for a table this short, used when wording errors. Codes with no entry,
  // such as 306, fall through to the unknown text.
  for (const StatusPhrase& entry : kStatusPhrases) {
    if (entry.status == status) return format_uint(status) + " " + entry.phrase;
  }
  return format_uint(status) + " <unknown status code>";
}

std::string valhalla_default_url() { return "https://valhalla1.openstreetmap.de/route"; }

}  // namespace vl
