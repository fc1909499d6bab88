#include "navigation/route.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/json_record.hpp"
#include "map/geodesy.hpp"

namespace vl {

namespace {

struct KindName {
  ManeuverKind kind;
  std::string_view name;
};

constexpr std::array<KindName, 5> kKindNames = {{
    {ManeuverKind::other, "Other"},
    {ManeuverKind::roundabout, "Roundabout"},
    {ManeuverKind::rotary, "Rotary"},
    {ManeuverKind::roundabout_exit, "RoundaboutExit"},
    {ManeuverKind::rotary_exit, "RotaryExit"},
}};

constexpr auto kManeuverRecord =
    json::record<Maneuver>("Maneuver", json::field<&Maneuver::at>("at"), json::field<&Maneuver::text>("text"),
                           json::field<&Maneuver::bearing>("bearing"),
                           json::field<&Maneuver::kind>("kind", json::Presence::defaulted));

constexpr auto kRouteRecord = json::record<Route>(
    "Route", json::field<&Route::name>("name"), json::field<&Route::destination>("destination"),
    json::field<&Route::points>("points"), json::field<&Route::distances>("distances"),
    json::field<&Route::maneuvers>("maneuvers"),
    json::field<&Route::cruise_speeds>("cruise_speeds", json::Presence::defaulted_written));

// The words earlier versions gave a roundabout's steps: the driving entry
// and exit steps, and the walking entry. They stay as those versions wrote
// them, whatever the wording is now.
bool in_earlier_roundabout_words(std::string_view text) {
  return text.starts_with("At the roundabout, take exit ") ||
         text.starts_with("Leave the roundabout onto ") ||
         text.starts_with("Enter the roundabout; take exit ");
}

// A route written before maneuvers had a kind says what its steps are only
// in these words. A step in them is an entry, and one that repeats the
// entry before it word for word is that roundabout's exit step, as those
// versions heard it: of a run of equal ones every second, so that the next
// roundabout's entry still counts. Other words (Google's) say nothing.
void read_kinds_of_earlier_words(std::vector<Maneuver>& maneuvers) {
  if (std::any_of(maneuvers.begin(), maneuvers.end(),
                  [](const Maneuver& m) { return m.kind != ManeuverKind::other; })) {
    return;
  }
  for (std::size_t i = 0; i < maneuvers.size(); ++i) {
    Maneuver& m = maneuvers[i];
    if (!in_earlier_roundabout_words(m.text)) continue;
    const bool repeat =
        i > 0 && maneuvers[i - 1].kind == ManeuverKind::roundabout && maneuvers[i - 1].text == m.text;
    m.kind = repeat ? ManeuverKind::roundabout_exit : ManeuverKind::roundabout;
  }
}

}  // namespace

Result<Route> build_route(std::string name, Point destination, std::vector<Point> points,
                          std::vector<Maneuver> maneuvers) {
  if (points.size() < 2 || !is_valid(destination) ||
      !std::all_of(points.begin(), points.end(), [](const Point& p) { return is_valid(p); })) {
    return make_error(std::string(kRouteGeometryError));
  }
  std::vector<double> distances(points.size());
  distances[0] = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    distances[i] = distances[i - 1] + haversine_m(points[i - 1], points[i]);
  }
  const double length = distances.back();
  if (length < kMinRouteLengthM || maneuvers.empty()) return make_error(std::string(kRouteInstructionsError));
  for (const Maneuver& m : maneuvers) {
    if (!std::isfinite(m.at) || m.at > length + kManeuverEndToleranceM || m.at < 0.0 ||
        !std::isfinite(m.bearing)) {
      return make_error(std::string(kRouteInstructionsError));
    }
  }
  if (maneuvers_out_of_order(maneuvers)) return make_error(std::string(kRouteInstructionsError));
  Route route;
  route.name = std::move(name);
  route.destination = destination;
  route.points = std::move(points);
  route.distances = std::move(distances);
  route.maneuvers = std::move(maneuvers);
  return route;
}

Result<Route> rebuild_route(Route stored) {
  return build_route(std::move(stored.name), stored.destination, std::move(stored.points),
                     std::move(stored.maneuvers));
}

bool maneuvers_out_of_order(std::span<const Maneuver> maneuvers) {
  for (std::size_t i = 1; i < maneuvers.size(); ++i) {
    if (maneuvers[i - 1].at > maneuvers[i].at) return true;
  }
  return false;
}

bool read_value(json::Reader& r, ManeuverKind& out) {
  std::string name;
  if (!r.read_string(name, "enum ManeuverKind")) return false;
  out = ManeuverKind::other;
  for (const KindName& k : kKindNames) {
    if (k.name == name) out = k.kind;
  }
  return true;
}

void write_value(json::Writer& w, ManeuverKind v) {
  for (const KindName& k : kKindNames) {
    if (k.kind == v) return w.string(k.name);
  }
  w.string(kKindNames[0].name);
}

bool read_value(json::Reader& r, Maneuver& out) { return json::read_record(r, kManeuverRecord, out); }

bool read_value(json::Reader& r, Route& out) {
  if (!json::read_record(r, kRouteRecord, out)) return false;
  read_kinds_of_earlier_words(out.maneuvers);
  return true;
}

void write_value(json::Writer& w, const Maneuver& v) { json::write_record(w, kManeuverRecord, v); }
void write_value(json::Writer& w, const Route& v) { json::write_record(w, kRouteRecord, v); }

void write_maneuver(const Maneuver& maneuver, std::string& out) { json::write_document(maneuver, out); }
void write_route(const Route& route, std::string& out) { json::write_document(route, out); }
Result<Maneuver> read_maneuver(std::string_view text) { return json::read_document<Maneuver>(text); }
Result<Route> read_route(std::string_view text) { return json::read_document<Route>(text); }

}  // namespace vl
