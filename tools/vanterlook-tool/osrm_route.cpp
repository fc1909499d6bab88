#include <iostream>
#include <string>

#include "command.hpp"
#include "map/overpass.hpp"
#include "navigation/following.hpp"
#include "navigation/osrm_reply.hpp"
#include "navigation/osrm_request.hpp"
#include "read_file.hpp"

namespace {

// Line 1: the Route as compact JSON; then each instruction's text; then the
// summary's lines. A reply that gives no route prints the reader's sentence
// (worded for driving in a driving reply) and exits 1.
int run_osrm_route(const vl::tool::Args& args) {
  if (args.size() != 4 && args.size() != 5) return vl::tool::usage_error("osrm-route");
  const auto lat = vl::parse_decimal(args[2]);
  const auto lon = vl::parse_decimal(args[3]);
  const std::string mode = args.size() == 5 ? args[4] : "walking";
  if (!lat || !lon || (mode != "walking" && mode != "driving")) return vl::tool::usage_error("osrm-route");
  const bool driving = mode == "driving";
  const auto body = vl::tool::read_whole_file(args[0]);
  if (!body) {
    std::cerr << "Could not read " << args[0] << ".\n";
    return 1;
  }
  const vl::Result<vl::Route> route = vl::route_from_osrm(args[1], {*lat, *lon}, *body, driving);
  if (!route) {
    std::cout << vl::route_error_wording(driving, route.error()) << '\n';
    return 1;
  }
  std::string json;
  vl::write_route(*route, json);
  std::cout << json << '\n';
  for (const vl::Maneuver& m : route->maneuvers) std::cout << m.text << '\n';
  std::string summary = vl::route_summary(*route, driving);
  for (std::size_t at = summary.find("\r\n"); at != std::string::npos; at = summary.find("\r\n", at)) {
    summary.replace(at, 2, "\n");
  }
  std::cout << summary << '\n';
  return 0;
}

const vl::tool::Registration reg{
    "osrm-route", "FILE DEST_NAME DEST_LAT DEST_LON [walking|driving]",
    "reads an OSRM route reply: the Route as JSON, its instructions and its summary", run_osrm_route};

}  // namespace
