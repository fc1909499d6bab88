#include "map/demo.hpp"

#include <cassert>
#include <string>
#include <utility>

#include "assets/demo_neighborhood.hpp"
#include "map/overpass.hpp"

namespace vl {

std::string_view demo_overpass_reply() {
  return {reinterpret_cast<const char*>(assets::demo_neighborhood), assets::demo_neighborhood_size};
}

Area demo_area() {
  Result<Area> area = area_from_overpass(std::string(kDemoAreaName), kDemoCenterLat, kDemoCenterLon,
                                         kDemoRadiusM, demo_overpass_reply());
  // The reply is a constant of the program; the tests prove that it builds.
  assert(area.ok());
  return std::move(area).value();
}

Area normalize_area_places(Area area) {
  for (Place& place : area.places) {
    if (place.kind != "yes" && place.kind != "address") continue;
    if (!place.name.empty() && place.name[0] >= '0' && place.name[0] <= '9') {
      place.kind = "address";
      place.group = "Addresses";
      place.street.clear();
    } else {
      place.kind = "building";
      place.group = "Other places";
    }
  }
  // Older caches and hand-made maps hold nameless roads and places, which
  // the builder now names by their kind.
  for (Road& road : area.roads) {
    if (road.name.empty()) road.name = road.highway.empty() ? "road" : underscores_to_spaces(road.highway);
  }
  for (Place& place : area.places) {
    if (place.name.empty()) place.name = place.kind.empty() ? "place" : underscores_to_spaces(place.kind);
  }
  return area;
}

}  // namespace vl
