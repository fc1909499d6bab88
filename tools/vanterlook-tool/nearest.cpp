/*
 * Reports what lies around a position in a stored area, in a form that scripts can split at tabs.
 * The area is used as read, so the printed indices count places in the order read_area gave them.
 * Usage errors return 2, and file or parse failures 1.
 */
#include <iostream>

#include "command.hpp"
#include "common/format.hpp"
#include "map/nearest.hpp"
#include "map/overpass.hpp"
#include "read_file.hpp"

namespace {

// Tab-separated lines:
//   road NAME LAT LON DISTANCE_M   (the nearest road point; "road none" without one)
//   place INDEX DISTANCE_M NAME     (every place, nearest first)
int run_nearest(const vl::tool::Args& args) {
  if (args.size() != 3) return vl::tool::usage_error("nearest");
  const auto lat = vl::parse_decimal(args[1]);
  const auto lon = vl::parse_decimal(args[2]);
  if (!lat || !lon) return vl::tool::usage_error("nearest");
  const auto text = vl::tool::read_whole_file(args[0]);
  if (!text) {
    std::cerr << "Could not read " << args[0] << ".\n";
    return 1;
  }
  const vl::Result<vl::Area> area = vl::read_area(*text);
  if (!area) {
    std::cout << area.error() << '\n';
    return 1;
  }
  // An area may yield no road point, so the result is tested before its fields are read.
  const auto road = vl::nearest_road_point(area->roads, *lat, *lon);
  if (road) {
    std::cout << "road\t" << road->road->name << '\t' << vl::format_shortest(road->lat) << '\t'
              << vl::format_shortest(road->lon) << '\t' << vl::format_shortest(road->distance_m) << '\n';
  } else {
    std::cout << "road\tnone\n";
  }
  // The loop yields indices, not places: the lines follow distance while each keeps its place's
  // own index. The distance is therefore computed again for printing.
  for (std::size_t i : vl::places_by_distance(*area, *lat, *lon)) {
    const vl::Place& place = area->places[i];
    std::cout << "place\t" << i << '\t'
              << vl::format_shortest(vl::haversine_m(*lat, *lon, place.point.lat, place.point.lon)) << '\t'
              << place.name << '\n';
  }
  return 0;
}

const vl::tool::Registration reg{"nearest", "AREA_FILE LAT LON",
                                 "prints the nearest road point and the places nearest first", run_nearest};

}  // namespace
