/*
 * Maps three structs to and from JSON through one record table each, which read_value and
 * write_value share, so both use the same keys.
 */
#include "services/payloads.hpp"

#include "common/json_record.hpp"

namespace vl {

namespace {

using json::field;
using json::Presence;

// A new member needs an entry here as well as in the struct: without it the value is neither
// written nor read back, though operator== still compares it.
constexpr auto kTrafficFlowSegment =
    json::record<TrafficFlowSegment>("TrafficFlowSegment", field<&TrafficFlowSegment::points>("points"),
                                     field<&TrafficFlowSegment::current_speed_kmh>("current_speed_kmh"),
                                     field<&TrafficFlowSegment::free_flow_speed_kmh>("free_flow_speed_kmh"),
                                     field<&TrafficFlowSegment::confidence>("confidence"),
                                     field<&TrafficFlowSegment::road_closure>("road_closure"));

// delay_s alone is marked optional, matching its std::optional type for a delay that is not known.
constexpr auto kTrafficIncident = json::record<TrafficIncident>(
    "TrafficIncident", field<&TrafficIncident::delay_s>("delay_s", Presence::optional),
    field<&TrafficIncident::id>("id"), field<&TrafficIncident::description>("description"),
    field<&TrafficIncident::points>("points"));

constexpr auto kDescriptionText = json::record<DescriptionText>(
    "DescriptionText", field<&DescriptionText::text>("text"), field<&DescriptionText::source>("source"));

}  // namespace

// These overloads stand in the namespace of their structs, so argument-dependent lookup can find
// them from templates elsewhere.
bool read_value(json::Reader& r, TrafficFlowSegment& out) {
  return json::read_record(r, kTrafficFlowSegment, out);
}
bool read_value(json::Reader& r, TrafficIncident& out) { return json::read_record(r, kTrafficIncident, out); }
bool read_value(json::Reader& r, DescriptionText& out) { return json::read_record(r, kDescriptionText, out); }
void write_value(json::Writer& w, const TrafficFlowSegment& v) {
  json::write_record(w, kTrafficFlowSegment, v);
}
void write_value(json::Writer& w, const TrafficIncident& v) { json::write_record(w, kTrafficIncident, v); }
void write_value(json::Writer& w, const DescriptionText& v) { json::write_record(w, kDescriptionText, v); }

}  // namespace vl
