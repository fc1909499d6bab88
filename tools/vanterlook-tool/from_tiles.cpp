// from-tiles NAME LAT LON TILE_FILE...: builds a neighbourhood from Soundscape
// tiles (in the order given) and prints it as compact JSON; on failure the
// builder's text (exit 1).

#include <iostream>
#include <string>
#include <vector>

#include "command.hpp"
#include "map/overpass.hpp"
#include "map/soundscape_tiles.hpp"
#include "print_area.hpp"
#include "read_file.hpp"

namespace {

int run_from_tiles(const vl::tool::Args& args) {
  if (args.size() < 4) return vl::tool::usage_error("from-tiles");
  const auto lat = vl::parse_decimal(args[1]);
  const auto lon = vl::parse_decimal(args[2]);
  if (!lat || !lon) return vl::tool::usage_error("from-tiles");
  std::vector<std::string> tiles;
  for (std::size_t i = 3; i < args.size(); ++i) {
    auto text = vl::tool::read_whole_file(args[i]);
    if (!text) {
      std::cerr << "Could not read " << args[i] << ".\n";
      return 1;
    }
    tiles.push_back(std::move(*text));
  }
  return vl::tool::print_built_area(vl::area_from_soundscape_tiles(args[0], *lat, *lon, tiles));
}

const vl::tool::Registration reg{"from-tiles", "NAME LAT LON TILE_FILE...",
                                 "builds a neighbourhood from Soundscape tiles and prints it as compact JSON",
                                 run_from_tiles};

}  // namespace
