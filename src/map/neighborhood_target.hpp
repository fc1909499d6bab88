#pragma once

// What a neighbourhood load is asked for: the position, the name the loaded
// area takes, and the area file that holds its map when a saved place keeps
// one under another position's name.

#include <string>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"

namespace vl {

struct NeighborhoodTarget {
  std::string name;
  Point point;
  // Empty where the map is the area file named by the point.
  std::string area_file{};

  friend bool operator==(const NeighborhoodTarget&, const NeighborhoodTarget&) = default;
};

// JSON form (the worker request's): {"name":...,"point":{"lat":...,"lon":...}}
// with "area_file" only when there is one; read also as
// [name, point(, area_file)]. Reader errors name the record "SearchResult",
// as earlier versions did.
[[nodiscard]] bool read_value(json::Reader& r, NeighborhoodTarget& out);
void write_value(json::Writer& w, const NeighborhoodTarget& v);

}  // namespace vl
