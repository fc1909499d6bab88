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

// Without an area file the form is the one earlier requests had.
void write_value(json::Writer& w, const NeighborhoodTarget& v) {
  w.raw('{');
  w.key("name", true);
  write_value(w, v.name);
  w.key("point", false);
  write_value(w, v.point);
  if (!v.area_file.empty()) {
    w.key("area_file", false);
    write_value(w, v.area_file);
  }
  w.raw('}');
}

}  // namespace vl
