/*
 * Asks TomTom for the traffic flow at a point and for the incidents in a box around it, and turns
 * the replies into payload values. Both fetches take the same path: load the key, wait in
 * pace_request, send through the context's client, turn failures into fixed texts and hand a 2xx
 * body to a reader. The readers need only the body text, so they work without a network. They fail
 * on a reply that lacks a required part, but skip single positions or incidents they cannot use.
 * Nothing is remembered between calls.
 */
#include "services/traffic.hpp"

#include <algorithm>
#include <cmath>

#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/portable_math.hpp"
#include "data/http.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Does no trimming itself: tomtom_key_from trims the variable before the call, and a key from a
// file is used just as read_key_file gives it.
Result<std::string> key_or_missing(std::string_view key) {
  if (key.empty()) return make_error(kTomTomKeyMissingText);
  return std::string(key);
}

std::string endpoint(const char* variable, const char* fallback) {
  // Taken as it is, an empty value included; a value that is not Unicode
  // text counts as missing.
  if (auto value = environment_text(variable)) return *value;
  return fallback;
}

bool succeeded(int status) { return status >= 200 && status <= 299; }

// A reply that never arrived, against one whose body could not be read:
// the second counts with the bodies that are not JSON.
bool body_failure(const HttpFailure& failure) {
  return failure.kind == HttpFailureKind::Body || failure.kind == HttpFailureKind::CutOff;
}

// Null in gives null out, so lookups can be nested and checked once at the end, as in
// member(member(segment, "coordinates"), "coordinate").
const json::Value* member(const json::Value* object, std::string_view key) {
  return object ? object->find(key) : nullptr;
}

// Missing, not a number and negative all come back as nothing. Zero is kept, because a current
// speed of 0 is a real reading for standing traffic.
std::optional<double> non_negative_number(const json::Value* value) {
  std::optional<double> number = value ? value->to_double() : std::nullopt;
  if (!number || *number < 0.0) return std::nullopt;
  return number;
}

// A position is [longitude, latitude].
std::optional<Point> read_position(const json::Value& position) {
  const json::Array* pair = position.as_array();
  // Elements after the second, such as an altitude, are ignored rather than making the position
  // invalid.
  if (!pair || pair->size() < 2) return std::nullopt;
  std::optional<double> lon = (*pair)[0].to_double();
  std::optional<double> lat = (*pair)[1].to_double();
  if (!lat || !lon) return std::nullopt;
  // The order is swapped here, because Point takes the latitude first: [-1.5, 48.1] becomes {48.1,
  // -1.5}.
  Point point{*lat, *lon};
  if (!is_valid(point)) return std::nullopt;
  return point;
}

// A geometry of type "Point" holds one position in its coordinates; every other type, a missing
// one included, is read as a list of positions. Positions that cannot be read are left out, so the
// result may be empty, which read_incident takes as a reason to drop the incident.
std::vector<Point> incident_points(const json::Value* geometry) {
  std::vector<Point> points;
  const json::Value* coordinates = member(geometry, "coordinates");
  if (!coordinates) return points;
  const json::Value* type = member(geometry, "type");
  // Without this case the position [-1.5, 48.1] would be walked as a list of two bare numbers,
  // neither of them a position, and the incident would be lost.
  if (type && type->as_string() && *type->as_string() == "Point") {
    if (auto point = read_position(*coordinates)) points.push_back(*point);
    return points;
  }
  if (const json::Array* list = coordinates->as_array()) {
    for (const json::Value& position : *list) {
      if (auto point = read_position(position)) points.push_back(*point);
    }
  }
  return points;
}

// Only a usable position and a non-empty text id are required. Without either the incident is
// dropped, while a missing category, event or delay just leaves a plainer one.
std::optional<TrafficIncident> read_incident(const json::Value& element) {
  TrafficIncident incident;
  incident.points = incident_points(member(&element, "geometry"));
  if (incident.points.empty()) return std::nullopt;

  const json::Value* properties = member(&element, "properties");
  const json::Value* id = member(properties, "id");
  if (!id || !id->as_string() || id->as_string()->empty()) return std::nullopt;
  incident.id = *id->as_string();

  const json::Value* category = member(properties, "iconCategory");
  std::string category_text = category && category->as_string() ? *category->as_string() : "unknown";
  // The category text is the fallback, "unknown" if there is none, and the first event's
  // description replaces it when that is a string. Later events are not looked at.
  incident.description = std::move(category_text);
  if (const json::Value* events = member(properties, "events"); events && events->as_array()) {
    const json::Array& list = *events->as_array();
    const json::Value* description = list.empty() ? nullptr : member(&list.front(), "description");
    if (description && description->as_string()) incident.description = *description->as_string();
  }
  // Runs after the choice above, so it covers whichever text from the reply was taken.
  remove_control_characters(incident.description);

  const json::Value* delay = member(properties, "delayInSeconds");
  std::optional<std::uint64_t> seconds = delay ? delay->to_u64() : std::nullopt;
  // A delay of 0 is treated like a missing one: delay_s is set only when there is a delay to tell.
  if (seconds && *seconds > 0) incident.delay_s = seconds;
  return incident;
}

}  // namespace

Result<std::string> tomtom_key_from(const std::optional<std::string>& variable,
                                    const std::optional<std::filesystem::path>& executable_folder,
                                    const std::filesystem::path& data_folder) {
  if (variable) return key_or_missing(trim_unicode_space(*variable));
  // An empty folder joined with the file name would give a relative path, and the key would then
  // be looked for in the current directory.
  if (executable_folder && !executable_folder->empty()) {
    if (std::optional<std::string> key = read_key_file(*executable_folder / kTomTomKeyFile)) {
      return key_or_missing(*key);
    }
  }
  if (std::optional<std::string> key = read_key_file(data_folder / kTomTomKeyFile))
    return key_or_missing(*key);
  return make_error(kTomTomKeyMissingText);
}

Result<std::string> load_tomtom_key() {
  std::optional<std::filesystem::path> folder;
  // A path that is a bare file name has no parent; the folder then stays unset and tomtom_key_from
  // goes on to the data folder.
  if (std::optional<std::filesystem::path> exe = executable_path(); exe && exe->has_parent_path()) {
    folder = exe->parent_path();
  }
  return tomtom_key_from(environment_text(kTomTomKeyVariable), folder, resolve_data_dir());
}

std::string traffic_flow_url() { return endpoint(kTrafficFlowUrlVariable, kDefaultTrafficFlowUrl); }

std::string traffic_incidents_url() {
  return endpoint(kTrafficIncidentsUrlVariable, kDefaultTrafficIncidentsUrl);
}

// Latitude first, the opposite of incident_box_text. Six decimals resolve about 0.1 m of latitude.
std::string flow_point_text(const Point& point) {
  return format_fixed(point.lat, 6) + "," + format_fixed(point.lon, 6);
}

std::string incident_box_text(const Point& point) {
  const double d = kIncidentBoxHalfDeg;
  // A degree of longitude shrinks with the cosine of the latitude, so the half width in degrees
  // grows to match. At latitude 60, longitude 10 the cosine is 0.5, d is 0.045045 and d_lon
  // 0.090090, which gives "9.909910,59.954955,10.090090,60.045045". The floor of 0.1 takes over
  // beyond about 84 degrees and keeps the division finite at the poles.
  const double d_lon = d / std::max(std::fabs(pmath::cos(point.lat * kPi / 180.0)), 0.1);
  return format_fixed(point.lon - d_lon, 6) + "," + format_fixed(point.lat - d, 6) + "," +
         format_fixed(point.lon + d_lon, 6) + "," + format_fixed(point.lat + d, 6);
}

Result<TrafficFlowSegment> fetch_traffic_flow(WorkerContext& context, const Point& point) {
  Result<std::string> key = load_tomtom_key();
  if (!key) return make_error(key.error());
  pace_request(context);
  HttpRequest request;
  request.url = traffic_flow_url();
  request.query = {{"key", std::move(key).value()}, {"point", flow_point_text(point)}};
  request.timeout = kTrafficFlowTimeout;
  HttpResult reply = context.client->send(request);
  // The client's own error is left out of both texts; the flow request carries the key in its
  // query, and a fixed text cannot repeat it.
  if (!reply) {
    if (body_failure(reply.failure())) return make_error("TomTom traffic response was not valid JSON");
    return make_error("TomTom traffic request failed");
  }
  if (!succeeded(reply->status))
    return make_error("TomTom traffic returned HTTP " + format_int(reply->status));
  return read_traffic_flow_reply(reply->body);
}

Result<std::vector<TrafficIncident>> fetch_traffic_incidents(WorkerContext& context, const Point& point) {
  Result<std::string> key = load_tomtom_key();
  if (!key) return make_error(key.error());
  HttpRequest request;
  request.query = {{"apiVersion", "2"}, {"bbox", incident_box_text(point)}, {"timeValidity", "present"}};
  pace_request(context);
  request.url = traffic_incidents_url();
  // The attribute list names just the fields that read_incident uses. A new field read there has
  // to be added to kIncidentAttributes as well, or the service will not send it.
  request.headers = {{"TomTom-Api-Key", std::move(key).value(), true}, {"Attributes", kIncidentAttributes}};
  request.timeout = kTrafficIncidentsTimeout;
  HttpResult reply = context.client->send(request);
  if (!reply) {
    if (body_failure(reply.failure())) return make_error("TomTom incidents response was not valid JSON");
    return make_error("TomTom incidents request failed");
  }
  if (!succeeded(reply->status)) {
    return make_error("TomTom incidents returned HTTP " + format_int(reply->status));
  }
  return read_traffic_incidents_reply(reply->body);
}

Result<TrafficFlowSegment> read_traffic_flow_reply(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return make_error("TomTom traffic response was not valid JSON");
  // Not checked on its own: without flowSegmentData each member lookup below yields null, and the
  // reply fails with "Traffic speed unavailable".
  const json::Value* segment = parsed->find("flowSegmentData");

  TrafficFlowSegment flow;
  const json::Value* coordinate = member(member(segment, "coordinates"), "coordinate");
  // The shape of the road is optional. Without it the points stay empty and the speeds are still
  // reported.
  if (coordinate && coordinate->as_array()) flow.points = read_flow_coordinates(*coordinate->as_array());

  std::optional<double> current = non_negative_number(member(segment, "currentSpeed"));
  if (!current) return make_error("Traffic speed unavailable");
  std::optional<double> free_flow = non_negative_number(member(segment, "freeFlowSpeed"));
  if (!free_flow) return make_error("Free-flow speed unavailable");
  std::optional<double> confidence = non_negative_number(member(segment, "confidence"));
  if (!confidence) return make_error("Traffic confidence unavailable");

  flow.current_speed_kmh = *current;
  flow.free_flow_speed_kmh = *free_flow;
  // Capped at the top only, since negative values were refused above: 1.2 is kept as 1.0.
  flow.confidence = std::min(*confidence, 1.0);
  const json::Value* closure = member(segment, "roadClosure");
  // A missing closure, or one that is not a boolean, counts as an open road.
  flow.road_closure = closure && closure->to_bool().value_or(false);
  return flow;
}

Result<std::vector<TrafficIncident>> read_traffic_incidents_reply(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return make_error("TomTom incidents response was not valid JSON");
  const json::Value* incidents = parsed->find("incidents");
  // An empty list passes this test and gives an empty result, so "no incidents here" stays
  // distinct from a reply without the list.
  if (!incidents || !incidents->as_array()) return make_error("Traffic incidents response was incomplete");
  std::vector<TrafficIncident> kept;
  for (const json::Value& element : *incidents->as_array()) {
    if (auto incident = read_incident(element)) kept.push_back(std::move(*incident));
  }
  return kept;
}

std::vector<Point> read_flow_coordinates(const json::Array& coordinates) {
  std::vector<Point> points;
  for (const json::Value& element : coordinates) {
    const json::Value* lat = element.find("latitude");
    const json::Value* lon = element.find("longitude");
    // The is_number tests come first because the line below dereferences both to_double results
    // without a check.
    if (!lat || !lon || !lat->is_number() || !lon->is_number()) continue;
    Point point{*lat->to_double(), *lon->to_double()};
    if (is_valid(point)) points.push_back(point);
  }
  return points;
}

}  // namespace vl
