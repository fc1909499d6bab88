/*
 * Reads and writes the JSON form of a route's destination through one shared field table.
 */
#include "navigation/route_destination.hpp"

#include "common/json_record.hpp"

namespace vl {

namespace {

// Both directions use this table, so a field added here is read as well as written.
constexpr auto kRouteDestination =
    json::record<RouteDestination>("SearchResult", json::field<&RouteDestination::name>("name"),
                                   json::field<&RouteDestination::point>("point"));

}  // namespace

bool read_value(json::Reader& r, RouteDestination& out) {
  return json::read_record(r, kRouteDestination, out);
}
void write_value(json::Writer& w, const RouteDestination& v) { json::write_record(w, kRouteDestination, v); }

}  // namespace vl
