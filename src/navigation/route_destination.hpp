#pragma once

// Where a route is asked to go: the position and the name the route takes.

#include <string>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"

namespace vl {

struct RouteDestination {
  std::string name;
  Point point;

  friend bool operator==(const RouteDestination&, const RouteDestination&) = default;
};

// JSON form (the worker request's): {"name":...,"point":{"lat":...,"lon":...}};
// read also as [name, point]. Reader errors name the record "SearchResult",
// as earlier versions did.
[[nodiscard]] bool read_value(json::Reader& r, RouteDestination& out);
void write_value(json::Writer& w, const RouteDestination& v);

}  // namespace vl
