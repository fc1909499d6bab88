/*
 * Runs the map commands of the built tool as child processes and checks their exit codes and
 * standard output. The area JSON that `demo-area` and `from-overpass` print is read back through
 * `vl::read_area`, and `nearest` gets it as a file, so the hand-over between commands is covered
 * too. In the failures shown here, exit code 1 stands for input that gives no result and 2 for an
 * argument that is not a number.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "map/demo.hpp"
#include "map/records.hpp"

#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

// VL_TEST_FIXTURES must be set when this is called: `getenv` returns null for an unset variable,
// and a `std::string` cannot be built from null.
std::string fixture(const char* name) { return std::string(std::getenv("VL_TEST_FIXTURES")) + "/" + name; }

TEST(DemoAreaCommand, PrintsTheDemoNeighbourhoodAsOneLineOfCompactJson) {
  const ToolRun run = run_tool("demo-area");
  ASSERT_EQ(run.exit_code, 0);
  // Has to come before the newline check: on empty output `size() - 1` wraps to `npos`, which
  // equals the result of a failed `find`.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  const vl::Result<vl::Area> area = vl::read_area(run.out);
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->name, "Demo neighborhood (fictional)");
  EXPECT_EQ(area->version, 5);
  EXPECT_EQ(area->center, (vl::Point{47.6, -122.33}));
  EXPECT_EQ(area->radius, 1000.0);
  ASSERT_EQ(area->roads.size(), 2u);
  EXPECT_EQ(area->roads[0].name, "Third Avenue");
  EXPECT_EQ(area->roads[0].nodes, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(area->roads[1].name, "Park Street");
  EXPECT_EQ(area->roads[1].points.front(), (vl::Point{47.6, -122.336}));
  ASSERT_EQ(area->places.size(), 3u);
  EXPECT_EQ(area->places[1].kind, "car repair");
  EXPECT_EQ(area->places[1].group, "Shopping");
  EXPECT_TRUE(area->signalized_crossings.empty());
  EXPECT_EQ(*area, vl::demo_area());
}

TEST(FromOverpassCommand, PrintsTheBuiltAreaOrTheBuildersErrorWithExitOne) {
  const ToolRun ok = run_tool("from-overpass 'High St' 1 2 800 " + fixture("small_reply.json"));
  ASSERT_EQ(ok.exit_code, 0) << ok.out;
  const vl::Result<vl::Area> area = vl::read_area(ok.out);
  ASSERT_TRUE(area.ok()) << area.error();
  EXPECT_EQ(area->name, "High St");
  EXPECT_EQ(area->version, 5);
  ASSERT_EQ(area->roads.size(), 1u);
  // Compared exactly, so the builder must convert 30 miles per hour with this same factor, to
  // 48.28032 km/h.
  EXPECT_EQ(area->roads[0].maxspeed_kmh, 30 * 1.609344);
  ASSERT_EQ(area->places.size(), 2u);
  EXPECT_EQ(area->signalized_crossings, (std::vector<vl::Point>{{1.0, 2.0002}}));

  const ToolRun remark = run_tool("from-overpass X 1 2 800 " + fixture("remark_reply.json"));
  EXPECT_EQ(remark.exit_code, 1);
  // The message is expected on standard output, as `run_tool` discards standard error.
  EXPECT_EQ(remark.out, "Map server returned incomplete data: runtime error: Query timed out\n");
  EXPECT_EQ(run_tool("from-overpass X north 2 800 " + fixture("small_reply.json")).exit_code, 2);
}

TEST(NearestCommand, PrintsTheNearestRoadPointThenThePlacesNearestFirst) {
  const std::string area_file = ::testing::TempDir() + "demo_area.json";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // `nearest` opens it.
  std::ofstream(area_file) << run_tool("demo-area").out;
  const ToolRun run = run_tool("nearest " + area_file + " 47.6004 -122.3303");
  ASSERT_EQ(run.exit_code, 0);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 4u) << run.out;
  // 18 is the length of the expected prefix with both tabs (4 + 1 + 12 + 1).
  EXPECT_EQ(lines[0].substr(0, 18), "road\tThird Avenue\t");
  EXPECT_EQ(lines[1].substr(0, 8), "place\t0\t");
  EXPECT_EQ(lines[2].substr(0, 8), "place\t1\t");
  EXPECT_EQ(lines[3].substr(0, 8), "place\t2\t");
  EXPECT_NE(lines[3].find("\tLittle Park"), std::string::npos);
  EXPECT_EQ(run_tool("nearest /nonexistent/area.json 1 2").exit_code, 1);
}

}  // namespace
