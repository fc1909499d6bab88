#include "navigation/route.hpp"

#include <algorithm>
#include <cmath>

#include "common/json_record.hpp"
#include "map/geodesy.hpp"

namespace vl {

namespace {

constexpr auto kManeuverRecord =
    json::record<Maneuver>("Maneuver", json::field<&Maneuver::at>("at"), json::field<&Maneuver::text>("text"),
                           json::field<&Maneuver::bearing>("bearing"));

constexpr auto kRouteRecord = json::record<Route>(
    "Route", json::field<&Route::name>("name"), json::field<&Route::destination>("destination"),
    json::field<&Route::points>("points"), json::field<&Route::distances>("distances"),
    json::field<&Route::maneuvers>("maneuvers"),
    json::field<&Route::cruise_speeds>("cruise_speeds", json::Presence::defaulted_written));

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

bool read_value(json::Reader& r, Maneuver& out) { return json::read_record(r, kManeuverRecord, out); }
bool read_value(json::Reader& r, Route& out) { return json::read_record(r, kRouteRecord, out); }
void write_value(json::Writer& w, const Maneuver& v) { json::write_record(w, kManeuverRecord, v); }
void write_value(json::Writer& w, const Route& v) { json::write_record(w, kRouteRecord, v); }

void write_maneuver(const Maneuver& maneuver, std::string& out) { json::write_document(maneuver, out); }
void write_route(const Route& route, std::string& out) { json::write_document(route, out); }
Result<Maneuver> read_maneuver(std::string_view text) { return json::read_document<Maneuver>(text); }
Result<Route> read_route(std::string_view text) { return json::read_document<Route>(text); }

}  // namespace vl
