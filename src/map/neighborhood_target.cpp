/*
 * Reads and writes the load request as JSON through one shared field table, so a change to the
 * table reaches both directions at once; area_file is the field that input may leave out.
 */
#include "map/neighborhood_target.hpp"

#include "common/json_record.hpp"

namespace vl {

namespace {

constexpr auto kNeighborhoodTarget = json::record<NeighborhoodTarget>(
    "SearchResult", json::field<&NeighborhoodTarget::name>("name"),
    json::field<&NeighborhoodTarget::point>("point"),
    json::field<&NeighborhoodTarget::area_file>("area_file", json::Presence::defaulted));

}  // namespace

bool read_value(json::Reader& r, NeighborhoodTarget& out) {
  return json::read_record(r, kNeighborhoodTarget, out);
}

void write_value(json::Writer& w, const NeighborhoodTarget& v) {
  json::write_record(w, kNeighborhoodTarget, v);
}

}  // namespace vl
