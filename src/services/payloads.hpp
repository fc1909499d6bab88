#pragma once

// The payloads of the traffic and description replies, as far as the
// worker carries them; the services that fill them build on these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"

namespace vl {

struct TrafficFlowSegment {
  std::vector<Point> points;  // the segment geometry, in order
  double current_speed_kmh = 0.0;
  double free_flow_speed_kmh = 0.0;
  double confidence = 0.0;  // 0..1
  bool road_closure = false;

  friend bool operator==(const TrafficFlowSegment&, const TrafficFlowSegment&) = default;
};

struct TrafficIncident {
  std::optional<std::uint64_t> delay_s;  // whole seconds, when known
  std::string id;                        // unique per incident
  std::string description;
  std::vector<Point> points;

  friend bool operator==(const TrafficIncident&, const TrafficIncident&) = default;
};

// What a place description says and where it comes from: "Google Maps",
// "OpenStreetMap" or the address of the Wikipedia page.
struct DescriptionText {
  std::string text;
  std::string source;

  friend bool operator==(const DescriptionText&, const DescriptionText&) = default;
};

[[nodiscard]] bool read_value(json::Reader& r, TrafficFlowSegment& out);
[[nodiscard]] bool read_value(json::Reader& r, TrafficIncident& out);
[[nodiscard]] bool read_value(json::Reader& r, DescriptionText& out);
void write_value(json::Writer& w, const TrafficFlowSegment& v);
void write_value(json::Writer& w, const TrafficIncident& v);
void write_value(json::Writer& w, const DescriptionText& v);

}  // namespace vl
