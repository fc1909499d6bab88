/*
 * Covers the path from map tiles to speech: `from-tiles` merges tile files into one area, and
 * `describe` turns a stored area, a position and a heading into sentences. The describe tests
 * first run an area command and save its output, so they also depend on that command working.
 * Expected texts are compared whole, so a change in wording, rounding or order shows up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

std::string fixture(const std::string& name) {
  return std::string(std::getenv("VL_TEST_FIXTURES")) + "/" + name;
}

// Reads the bytes unchanged, so that the comparison with the tool's output is exact. A file that
// cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Asked when a test runs: listing the tests sets no fixture folder.
std::string tiles() {
  return fixture("tiles/16_10496_22887.json") + " " + fixture("tiles/16_10497_22887.json");
}

TEST(FromTilesCommand, PrintsTheAreaOfTheTilesOrTheBuildersErrorWithExitOne) {
  const ToolRun ok = run_tool("from-tiles 'Pine Street' 47.6085 -122.3405 " + tiles());
  ASSERT_EQ(ok.exit_code, 0) << ok.out;
  EXPECT_EQ(ok.out, read_text(fixture("tiles/expected_area.json")));

  // One bad tile after two good ones fails the whole command; no partial area is printed.
  const ToolRun bad =
      run_tool("from-tiles X 47.6 -122.3 " + tiles() + " " + fixture("tiles/not_a_tile.json"));
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "Invalid Soundscape tile response\n");
  // A tile file that is named but absent gives 1, like bad content, while leaving out the tiles or
  // giving a word for the latitude gives 2.
  EXPECT_EQ(run_tool("from-tiles X 47.6 -122.3 " + fixture("tiles/missing.json")).exit_code, 1);
  EXPECT_EQ(run_tool("from-tiles X 47.6 -122.3").exit_code, 2);
  EXPECT_EQ(run_tool("from-tiles X north -122.3 " + tiles()).exit_code, 2);
}

TEST(DescribeCommand, SpeaksTheDemoCentreFacingNorth) {
  // The two describe tests use different file names in the shared temporary folder, so neither
  // overwrites the other's area.
  const std::string area_file = ::testing::TempDir() + "describe_demo_area.json";
  std::ofstream(area_file) << run_tool("demo-area").out;
  const ToolRun run = run_tool("describe " + area_file + " 47.6 -122.33 0");
  ASSERT_EQ(run.exit_code, 0);
  // The summary line leaves out the park at 134 metres, though the list below it has it. With
  // heading 0, clock positions are compass directions: 9 o'clock is west.
  EXPECT_EQ(
      run.out,
      "At corner of Third Avenue and Park Street, heading North. Near Americano Cafe and Bar at 12 o'clock. "
      "Near Carnarvan Auto Club at 9 o'clock.\n"
      "At corner of Third Avenue and Park Street\n"
      "Americano Cafe and Bar on Third Avenue; cafe, 34 metres at 12 o'clock\n"
      "Carnarvan Auto Club on Park Street; car repair, 54 metres at 9 o'clock\n"
      "Little Park; park, 134 metres at 11 o'clock\n");
}

TEST(DescribeCommand, SpeaksTheCornerOfRoadsFromTwoTiles) {
  const std::string area_file = ::testing::TempDir() + "describe_tiles_area.json";
  std::ofstream(area_file) << run_tool("from-tiles 'Pine Street' 47.6085 -122.3405 " + tiles()).out;
  // Heading 90 turns the clock: 10 o'clock is 300 degrees clockwise from east, so the cafe lies at
  // a bearing of about 30 degrees.
  const ToolRun run = run_tool("describe " + area_file + " 47.6085 -122.3405 90");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out,
            "At corner of Pine Street and Post Alley, heading East. Near Market Cafe at 10 o'clock.\n"
            "At corner of Pine Street and Post Alley\n"
            "Market Cafe on Pine Street; cafe, 23 metres at 10 o'clock\n"
            "Gull Park; park, 205 metres at 1 o'clock\n"
            "crossing near Pine Street, 247 metres at 12 o'clock\n");

  EXPECT_EQ(run_tool("describe " + fixture("tiles/not_a_tile.json") + " 47.6 -122.3 0").out,
            "missing field `name` at line 1 column 29\n");
  EXPECT_EQ(run_tool("describe " + area_file + " 47.6 -122.3").exit_code, 2);
}

}  // namespace
