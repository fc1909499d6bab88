#pragma once

// The route records and their one gate: every Route the system uses was made
// by build_route, which checks geometry and instructions and measures the
// cumulative distances.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"

namespace vl {

// What the route source says a step does, where following the route needs
// more than its words: OSRM's step types of a roundabout and of a rotary (a
// large one), the entry and the step that leaves it. Every other step, and
// every step of a source without these types (Google), is `other`.
enum class ManeuverKind : std::uint8_t {
  other,
  roundabout,       // "roundabout"
  rotary,           // "rotary"
  roundabout_exit,  // "exit roundabout"
  rotary_exit,      // "exit rotary"
};

// One spoken instruction.
struct Maneuver {
  double at = 0.0;  // metres along the route from its first point
  std::string text;
  double bearing = 0.0;  // degrees clockwise from north after the manoeuvre; 0 when unknown
  ManeuverKind kind = ManeuverKind::other;

  friend bool operator==(const Maneuver&, const Maneuver&) = default;
};

struct Route {
  std::string name;   // the destination's name as the user chose it
  Point destination;  // may lie away from the last route point
  std::vector<Point> points;
  std::vector<double> distances;  // cumulative metres at each point; distances[0] is 0
  std::vector<Maneuver> maneuvers;
  // (metres along the route where a step begins, cruise speed km/h); only
  // Google routes fill it, after build_route.
  std::vector<std::pair<double, double>> cruise_speeds;

  friend bool operator==(const Route&, const Route&) = default;
};

inline constexpr std::string_view kRouteGeometryError = "The route has no usable walking geometry";
inline constexpr std::string_view kRouteInstructionsError = "Invalid route instructions or distance";
// Shortest route accepted, and how far past its end a maneuver may lie.
inline constexpr double kMinRouteLengthM = 0.01;
inline constexpr double kManeuverEndToleranceM = 1.0;
// A first leg shorter than this is no leg of its own: the route is first
// told along the leg that follows it.
inline constexpr double kNoLegM = 1.0;

// At least two valid points and a valid destination; a length of at least
// 0.01 m; at least one maneuver, each with a finite `at` within 0..length + 1
// and a finite bearing, in non-decreasing order. Empty cruise speeds.
Result<Route> build_route(std::string name, Point destination, std::vector<Point> points,
                          std::vector<Maneuver> maneuvers);

// build_route on a stored route: its distances and cruise speeds are never trusted.
Result<Route> rebuild_route(Route stored);

// True when some maneuver lies farther along than the one after it.
bool maneuvers_out_of_order(std::span<const Maneuver> maneuvers);

// Length of a built route in metres (its last cumulative distance).
inline double route_length_m(const Route& route) {
  return route.distances.empty() ? 0.0 : route.distances.back();
}

// JSON form: compact objects, keys in declaration order; read also as arrays
// (a Route of 5 or 6 elements, cruise_speeds defaulting to empty; a Maneuver
// of 3 or 4). A maneuver's kind is written as its name ("Roundabout",
// "RotaryExit", ...) and only when it is not `other`; a name this version
// does not know reads as `other`, so that the step is heard on its own.
// A route whose maneuvers have no kind was written before they had one: its
// roundabout steps are read from their words (see route.cpp).
void write_maneuver(const Maneuver& maneuver, std::string& out);
void write_route(const Route& route, std::string& out);
Result<Maneuver> read_maneuver(std::string_view text);
Result<Route> read_route(std::string_view text);
[[nodiscard]] bool read_value(json::Reader& r, ManeuverKind& out);
[[nodiscard]] bool read_value(json::Reader& r, Maneuver& out);
[[nodiscard]] bool read_value(json::Reader& r, Route& out);
void write_value(json::Writer& w, ManeuverKind v);
void write_value(json::Writer& w, const Maneuver& v);
void write_value(json::Writer& w, const Route& v);

}  // namespace vl
