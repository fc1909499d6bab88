// describe AREA_FILE LAT LON HEADING: what the user hears at a position of a
// stored neighbourhood, without a looked-up address: the location summary,
// then the street line, then the label of every place, nearest first.

#include <iostream>

#include "command.hpp"
#include "map/demo.hpp"
#include "map/nearest.hpp"
#include "map/overpass.hpp"
#include "map/position_texts.hpp"
#include "read_file.hpp"

namespace {

int run_describe(const vl::tool::Args& args) {
  if (args.size() != 4) return vl::tool::usage_error("describe");
  const auto lat = vl::parse_decimal(args[1]);
  const auto lon = vl::parse_decimal(args[2]);
  const auto heading = vl::parse_decimal(args[3]);
  if (!lat || !lon || !heading) return vl::tool::usage_error("describe");
  const auto text = vl::tool::read_whole_file(args[0]);
  if (!text) {
    std::cerr << "Could not read " << args[0] << ".\n";
    return 1;
  }
  vl::Result<vl::Area> read = vl::read_area(*text);
  if (!read) {
    std::cout << read.error() << '\n';
    return 1;
  }
  // As every stored neighbourhood is before it becomes current.
  const vl::Area area = vl::normalize_area_places(std::move(*read));
  std::cout << vl::location_summary(area, *lat, *lon, *heading, vl::AddressContext{}) << '\n'
            << vl::current_street_text(area, *lat, *lon) << '\n';
  for (std::size_t i : vl::places_by_distance(area, *lat, *lon)) {
    std::cout << vl::place_label(area, i, *lat, *lon, *heading) << '\n';
  }
  return 0;
}

const vl::tool::Registration reg{"describe", "AREA_FILE LAT LON HEADING",
                                 "prints the location summary, the street line and the place labels",
                                 run_describe};

}  // namespace
