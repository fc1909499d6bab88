#pragma once

#include <iostream>
#include <string>

#include "common/result.hpp"
#include "map/records.hpp"

namespace vl::tool {

// A built neighbourhood as one line of compact JSON (exit 0), or the reason
// it could not be built (exit 1).
inline int print_built_area(const Result<Area>& area) {
  if (!area) {
    std::cout << area.error() << '\n';
    return 1;
  }
  std::string out;
  write_area(*area, out);
  std::cout << out << '\n';
  return 0;
}

}  // namespace vl::tool
