#pragma once

// How a virtual drive is routed. A user setting that the worker reads with
// every driving-route request.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"

namespace vl {

enum class RoutePreference : std::uint8_t {
  Fastest = 0,
  PreferLocal = 1,
  AvoidMotorways = 2,
};

// The variant name of the JSON form: "Fastest", "PreferLocal", "AvoidMotorways".
std::string_view route_preference_name(RoutePreference preference);
std::optional<RoutePreference> route_preference_from_name(std::string_view name);

// What the options screen shows: "Fastest", "Prefer smaller roads", "Avoid motorways".
std::string_view route_preference_label(RoutePreference preference);

// Written as its name. Read from its name, or from an object whose one key
// is the name with the value null; names match exactly.
[[nodiscard]] bool read_value(json::Reader& r, RoutePreference& out);
void write_value(json::Writer& w, RoutePreference v);

}  // namespace vl
