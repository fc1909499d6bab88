#pragma once

#include <cstdint>
#include <string>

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

// One row of the places list: shown and spoken as it is; Enter goes to its
// position.
struct ListRow {
  std::string label;
  double lat = 0.0;
  double lon = 0.0;
  // The row as a destination, when the label says more than the place's
  // name (a place's distance and clock direction, a road choice's way to its
  // end); empty where the label is the name.
  std::string name{};
  // A saved place's own area file (Bookmark::area_file).
  std::string area_file{};

  const std::string& destination_name() const { return name.empty() ? label : name; }
};

}  // namespace vl::ui
