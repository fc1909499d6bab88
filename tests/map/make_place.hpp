/*
 * Builds a Place in one expression for test tables, moving its by-value strings into the record;
 * the three trailing texts may be left out and are then empty.
 */
#pragma once

#include <string>
#include <utility>

#include "map/records.hpp"

namespace vl::testing {

inline Place make_place(std::string name, std::string kind, std::string street, Point point,
                        std::string group, std::string wikipedia = "", std::string wikidata = "",
                        std::string description = "") {
  return Place{std::move(name),  std::move(kind),      std::move(street),   point,
               std::move(group), std::move(wikipedia), std::move(wikidata), std::move(description)};
}

}  // namespace vl::testing
