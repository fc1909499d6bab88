/*
 * Turns a saved Overpass reply into an area without any network access. The three numbers are
 * parsed before the file is opened, so a malformed one ends in the usage text with exit code 2,
 * and an unreadable file in 1. Building and printing are chained, and the printer's result becomes
 * the exit code.
 */
#include <iostream>

#include "command.hpp"
#include "map/overpass.hpp"
#include "print_area.hpp"
#include "read_file.hpp"

namespace {

int run_from_overpass(const vl::tool::Args& args) {
  if (args.size() != 5) return vl::tool::usage_error("from-overpass");
  const auto lat = vl::parse_decimal(args[1]);
  const auto lon = vl::parse_decimal(args[2]);
  const auto radius = vl::parse_decimal(args[3]);
  if (!lat || !lon || !radius) return vl::tool::usage_error("from-overpass");
  const auto reply = vl::tool::read_whole_file(args[4]);
  if (!reply) {
    std::cerr << "Could not read " << args[4] << ".\n";
    return 1;
  }
  return vl::tool::print_built_area(vl::area_from_overpass(args[0], *lat, *lon, *radius, *reply));
}

const vl::tool::Registration reg{
    "from-overpass", "NAME LAT LON RADIUS FILE",
    "builds a neighbourhood from an Overpass reply and prints it as compact JSON", run_from_overpass};

}  // namespace
