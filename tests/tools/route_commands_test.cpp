/*
 * Feeds stored routing replies to the `osrm-route` command and checks what it prints for walking
 * and driving. The output has two parts: one line of route JSON, which is read back with
 * `vl::read_route`, and then the spoken text. The mode is an optional last argument, and it
 * changes the wording as well as the error sentence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "navigation/route.hpp"
#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

std::string fixture(const char* name) { return std::string(std::getenv("VL_TEST_FIXTURES")) + "/" + name; }

TEST(OsrmRouteCommand, PrintsTheRouteItsInstructionsAndItsSummary) {
  const ToolRun run =
      run_tool("osrm-route " + fixture("osrm_walk.json") + " 'Corner Bakery' 52.5003 13.4004");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // The first newline divides the JSON from the text; what follows it is compared whole.
  const std::size_t first_line = run.out.find('\n');
  const vl::Result<vl::Route> route = vl::read_route(run.out.substr(0, first_line));
  ASSERT_TRUE(route.ok()) << route.error();
  EXPECT_EQ(route->name, "Corner Bakery");
  EXPECT_EQ(route->points.size(), 3u);
  // Each instruction comes twice: first as a plain list, then after the summary with its distance
  // from the start. The last distance, 60 metres, equals the length given in the summary.
  EXPECT_EQ(
      run.out.substr(first_line + 1),
      "Head North on Long Road, bearing 0 degrees\n"
      "Turn right 90 degrees onto the path, bearing 90 degrees\n"
      "Reach the end of the walking route\n"
      "Walking route to Corner Bakery: 60 metres. Destination is 0 metres from the mapped route endpoint.\n"
      "At 0 metres: Head North on Long Road, bearing 0 degrees.\n"
      "At 33 metres: Turn right 90 degrees onto the path, bearing 90 degrees.\n"
      "At 60 metres: Reach the end of the walking route.\n");

  // The same fixture serves both modes, so the differences in wording come from the argument and
  // not from the reply.
  const ToolRun driving =
      run_tool("osrm-route " + fixture("osrm_walk.json") + " 'Corner Bakery' 52.5003 13.4004 driving");
  ASSERT_EQ(driving.exit_code, 0) << driving.out;
  // The search starts with a newline because the JSON line comes first, and it stops after the
  // first timed instruction.
  EXPECT_NE(
      driving.out.find("\nHead onto Long Road\nTurn right onto the road\nArrive at your destination\n"
                       "Driving route to Corner Bakery: 60 metres. Destination is 0 metres from the mapped "
                       "route endpoint.\nAt 0 metres: Head onto Long Road.\n"),
      std::string::npos)
      << driving.out;
}

TEST(OsrmRouteCommand, AReplyWithoutARoutePrintsTheReadersSentence) {
  const ToolRun walking = run_tool("osrm-route " + fixture("remark_reply.json") + " X 1 2");
  EXPECT_EQ(walking.exit_code, 1);
  EXPECT_EQ(walking.out, "No walking route: invalid response\n");
  const ToolRun driving = run_tool("osrm-route " + fixture("remark_reply.json") + " X 1 2 driving");
  EXPECT_EQ(driving.exit_code, 1);
  EXPECT_EQ(driving.out, "No driving route: invalid response\n");
  // Here the reply file is a good one, so exit code 2 comes from the arguments: an unknown mode,
  // then a latitude that is not a number.
  EXPECT_EQ(run_tool("osrm-route " + fixture("osrm_walk.json") + " X 1 2 cycling").exit_code, 2);
  EXPECT_EQ(run_tool("osrm-route " + fixture("osrm_walk.json") + " X north 2").exit_code, 2);
}

}  // namespace
