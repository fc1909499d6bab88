/*
 * Turns an OSRM-form JSON reply into a Route, or into an error text at the first level of the
 * reply that lacks its expected shape. The steps of every leg are flattened into one list of Step
 * records while their positions go into one shared list of points. The two stay matched through a
 * running distance, so a step is recorded before its own positions are appended. Wording waits
 * until all steps are read, because folding a start without length moves a way and a bearing from
 * one step to another. The worded maneuvers and the points then go to build_route, whose result is
 * returned.
 */
#include "navigation/osrm_reply.hpp"

#include <cmath>
#include <vector>

#include "common/counted.hpp"
#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl {

namespace {

// A null object is accepted so that a failed lookup can be passed straight in. A missing bearing
// therefore reads as 0, the same as due north.
double number_or_zero(const json::Value* object, std::string_view key) {
  const json::Value* v = object ? object->find(key) : nullptr;
  return v ? v->to_double().value_or(0.0) : 0.0;
}

// Null stands for a missing object and a missing key alike; each caller picks its own default.
const std::string* string_at(const json::Value* object, std::string_view key) {
  const json::Value* v = object ? object->find(key) : nullptr;
  return v ? v->as_string() : nullptr;
}

std::string walking_text(const std::string& type, double before, double after, const std::string& way,
                         std::optional<std::uint64_t> exit) {
  const std::string bearing = counted(format_fixed(after, 0), "degree", "degrees");
  if (type == "depart") {
    return "Head " + std::string(compass_name(after)) + " on " + way + ", bearing " + bearing;
  }
  if (type == "arrive") return "Reach the end of the walking route";
  if (type == "roundabout" || type == "rotary") {
    const std::string number = exit ? format_uint(*exit) : std::string(default_exit_text());
    return "Enter the roundabout; take exit " + number + " onto " + way + ", bearing " + bearing;
  }
  // Every other type is worded by its angle alone, the steps leaving a roundabout or rotary
  // included.
  return turn_phrase(before, after) + " onto " + way + ", bearing " + bearing;
}

// Without a modifier the side comes from the bearings: 350 to 30 is a change of 40, so "right". A
// change of exactly 30 either way still counts as straight.
std::string driving_text(const std::string& type, const std::string* modifier, double before, double after,
                         const std::string& way, std::optional<std::uint64_t> exit) {
  if (modifier) return car_instruction(type, *modifier, way, exit);
  const double d = bearing_change(before, after);
  const char* derived = d > 30.0 ? "right" : d < -30.0 ? "left" : "straight";
  return car_instruction(type, derived, way, exit);
}

// Appends the positions of one step, skipping any that repeats the last
// point kept; `running_m` grows by each kept segment.
std::optional<std::string> append_positions(const json::Array& coordinates, std::vector<Point>& points,
                                            double& running_m) {
  for (const json::Value& position : coordinates) {
    const json::Array* pair = position.as_array();
    const std::optional<double> lon =
        pair && !pair->empty() ? (*pair)[0].to_double() : std::optional<double>{};
    // An entry that is no array, or an empty one, fails here as a longitude; one with a single
    // element fails below as a latitude.
    if (!lon) return std::string(kInvalidRouteLongitude);
    const std::optional<double> lat = pair->size() > 1 ? (*pair)[1].to_double() : std::optional<double>{};
    if (!lat) return std::string(kInvalidRouteLatitude);
    const Point point{*lat, *lon};
    if (!is_valid(point)) return std::string(kInvalidRouteCoordinates);
    if (!points.empty()) {
      const double gap = haversine_m(points.back(), point);
      // The gap runs from the last point kept, not the last one read, so a string of tiny moves is
      // not lost: a point is kept once they add up to enough distance from there. A skipped gap
      // stays out of `running_m`, which remains the sum of the kept segments.
      if (gap < kMinRouteLengthM) continue;
      running_m += gap;
    }
    points.push_back(point);
  }
  return std::nullopt;
}

// What the reply says of one step, before it is worded.
struct Step {
  std::string type;
  std::optional<std::string> modifier;
  double before = 0.0;
  double after = 0.0;
  std::string way;
  std::optional<std::uint64_t> exit;
  // Metres along the kept geometry at which the step begins.
  double start_m = 0.0;
};

// The kind outlives the wording: repeats_previous_maneuver uses it to leave out an exit step heard
// with its entry.
ManeuverKind kind_of(std::string_view type) {
  if (type == "roundabout") return ManeuverKind::roundabout;
  if (type == "rotary") return ManeuverKind::rotary;
  if (type == "exit roundabout") return ManeuverKind::roundabout_exit;
  if (type == "exit rotary") return ManeuverKind::rotary_exit;
  return ManeuverKind::other;
}

// A start on a corner gives a departure without length: the route is
// first told along the way it then takes, which that turn names.
void fold_lead_in(std::vector<Step>& steps) {
  // Each pass removes the second step, so several turns at the start fold one after another, the
  // last one giving the way and bearing. At least two steps remain. Arrivals and roundabout
  // entries are not folded, since their own instruction, such as the exit number, would be lost.
  while (steps.size() > 2 && steps[0].type == "depart" && steps[1].start_m < kNoLegM &&
         steps[1].type != "arrive" && steps[1].type != "roundabout" && steps[1].type != "rotary") {
    steps[0].way = std::move(steps[1].way);
    steps[0].after = steps[1].after;
    steps.erase(steps.begin() + 1);
  }
}

}  // namespace

Result<Route> route_from_osrm(std::string name, Point destination, std::string_view body, bool driving) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return make_error(parsed.error());
  const json::Value& reply = *parsed;
  const std::string* code = string_at(&reply, "code");
  if (!reply.is_object() || !code || *code != "Ok") {
    const std::string* message = string_at(&reply, "message");
    // The server's message is preferred, then its code, then a fixed text.
    const std::string detail = message ? *message : code ? *code : std::string("invalid response");
    return make_error(failure_sentence("No walking route: ", detail));
  }
  const json::Value* routes = reply.find("routes");
  const json::Array* route_list = routes ? routes->as_array() : nullptr;
  if (!route_list || route_list->empty()) return make_error(std::string(kNoRouteReturned));
  const json::Value* legs = route_list->front().find("legs");
  if (!legs || !legs->is_array()) return make_error(std::string(kRouteLegsMissing));

  const std::string default_way = driving ? "the road" : "the path";
  std::vector<Point> points;
  std::vector<Step> read;
  double running_m = 0.0;
  for (const json::Value& leg : *legs->as_array()) {
    const json::Value* steps = leg.find("steps");
    if (!steps || !steps->is_array()) return make_error(std::string(kRouteStepsMissing));
    for (const json::Value& step : *steps->as_array()) {
      const json::Value* maneuver = step.find("maneuver");
      const std::string* type_text = string_at(maneuver, "type");
      const std::string* modifier = string_at(maneuver, "modifier");
      const json::Value* exit_value = maneuver ? maneuver->find("exit") : nullptr;
      const std::string* name_text = string_at(&step, "name");
      // `running_m` is read before this step's positions are added, so it marks the step's start.
      // A step without a type counts as a turn.
      read.push_back({type_text ? *type_text : "turn", modifier ? std::optional(*modifier) : std::nullopt,
                      number_or_zero(maneuver, "bearing_before"), number_or_zero(maneuver, "bearing_after"),
                      name_text && !name_text->empty() ? without_control_characters(*name_text) : default_way,
                      exit_value ? exit_value->to_u64() : std::nullopt, running_m});

      const json::Value* geometry = step.find("geometry");
      const json::Value* coordinates = geometry ? geometry->find("coordinates") : nullptr;
      if (!coordinates || !coordinates->is_array()) return make_error(std::string(kRouteGeometryMissing));
      // One bad position gives up the whole route, so the partly filled points are never used.
      if (std::optional<std::string> failure =
              append_positions(*coordinates->as_array(), points, running_m)) {
        return make_error(std::move(*failure));
      }
    }
  }
  // Must come before the wording, which reads the way and bearing changed here.
  fold_lead_in(read);

  std::vector<Maneuver> maneuvers;
  for (const Step& s : read) {
    std::string text =
        driving ? driving_text(s.type, s.modifier ? &*s.modifier : nullptr, s.before, s.after, s.way, s.exit)
                : walking_text(s.type, s.before, s.after, s.way, s.exit);
    maneuvers.push_back({s.start_m, std::move(text), s.after, kind_of(s.type)});
  }
  return build_route(std::move(name), destination, std::move(points), std::move(maneuvers));
}

Result<Route> parse_osrm_walking_route(std::string name, Point destination, std::string_view body) {
  return route_from_osrm(std::move(name), destination, body, false);
}

Result<Route> parse_osrm_driving_route(std::string name, Point destination, std::string_view body) {
  return route_from_osrm(std::move(name), destination, body, true);
}

double bearing_change(double before, double after) {
  // fmod keeps the sign of its first operand, hence the correction below. From 350 to 30: -140,
  // then 220, then 40, a right turn. An exact half turn gives -180.
  double r = std::fmod(after - before + 180.0, 360.0);
  if (r < 0.0) r += 360.0;
  return r - 180.0;
}

std::string turn_phrase(double before, double after) {
  const double d = bearing_change(before, after);
  const double magnitude = std::fabs(d);
  // Exactly 10 and exactly 170 degrees are still spoken as turns with their angle.
  if (magnitude < 10.0) return "Continue straight";
  if (magnitude > 170.0) return "Turn around 180 degrees";
  return std::string("Turn ") + (d > 0.0 ? "right " : "left ") +
         counted(format_fixed(magnitude, 0), "degree", "degrees");
}

std::string car_instruction(std::string_view type, std::string_view modifier, std::string_view way_name,
                            std::optional<std::uint64_t> exit) {
  const std::string way(way_name);
  // Searching within the modifier lets "slight left" and "sharp left" both give "left".
  const std::string side = modifier.find("left") != std::string_view::npos    ? "left"
                           : modifier.find("right") != std::string_view::npos ? "right"
                                                                              : "straight";
  const bool straight = side == "straight";
  if (type == "turn" || type == "end of road") {
    return straight ? "Continue straight onto " + way : "Turn " + side + " onto " + way;
  }
  if (type == "fork") return "Keep " + side + " onto " + way;
  if (type == "merge") return "Merge " + side + " onto " + way;
  if (type == "on ramp" || type == "off ramp") return "Take the ramp " + side + " onto " + way;
  if (type == "continue") {
    return straight ? "Continue straight to stay on " + way : "Keep " + side + " to stay on " + way;
  }
  if (type == "notification") return "Continue on " + way;
  if (type == "depart") return "Head onto " + way;
  if (type == "arrive") return "Arrive at your destination";
  if (type == "roundabout" || type == "rotary" || type == "exit roundabout") {
    // With a number, entering and leaving share this sentence.
    if (exit) return "At the roundabout, take exit " + format_uint(*exit) + " onto " + way;
    return "Leave the roundabout onto " + way;
  }
  return "Continue straight onto " + way;
}

// Fits the sentence in walking_text: "take exit shown by the route onto ...".
std::string_view default_exit_text() { return "shown by the route"; }

}  // namespace vl
