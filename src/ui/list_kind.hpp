#pragma once

#include <cstdint>

namespace vl::ui {

// What the places list holds.
enum class ListKind : std::uint8_t {
  SearchResults,  // also the saved places
  Categories,
  CategoryPlaces,
  AllPois,
  DirectionalPlaces,
  RoadChoices,
  Options,
};

}  // namespace vl::ui
