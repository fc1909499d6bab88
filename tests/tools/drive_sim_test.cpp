/*
 * Runs the drive-sim command on an area file, a route file and a seed, and checks the printed
 * lines and the exit code. The fixture points VANTERLOOK_DATA at an empty folder before each test,
 * so a run sees only the settings that the test itself wrote. The expected distances and phrases
 * belong to the fixture files, and change with them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/tool_run.hpp"

namespace {

using vl::testing::run_tool;
using vl::testing::ToolRun;

std::string fixture(const char* name) { return std::string(VL_SCRIPT_FIXTURES) + "/" + name; }

// A final newline adds no empty line: "a\nb\n" gives two. So lines.back() is the last line
// printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The driving settings come from the data folder: a fresh one per test.
class DriveSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test programs running side by side. Tests within one process share
    // the name, which is why the folder is cleared first.
    folder_ = std::filesystem::temp_directory_path() / ("vl_drive_sim_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // The last argument overwrites a value already in the environment, so a data folder set there
    // does not leak into the tests.
    setenv("VANTERLOOK_DATA", folder_.string().c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // To be called before run_tool. The temporary stream closes at the end of the statement, so the
  // file is complete by then.
  void settings(const std::string& json) { std::ofstream(folder_ / "driving_settings.json") << json; }

  std::filesystem::path folder_;
};

TEST_F(DriveSim, PrintsEachSecondAndTheCompletion) {
  const ToolRun again = run_tool("drive-sim " + fixture("drive_town.json") + " " +
                                 fixture("drive_gap_route.json") + " 1700000000123456789");
  ASSERT_EQ(again.exit_code, 0) << again.out;
  const std::vector<std::string> lines = lines_of(again.out);
  ASSERT_GE(lines.size(), 3u);
  // rfind with position 0 is a starts-with test; what follows on the line is left open.
  EXPECT_EQ(lines[0].rfind("1 s, 0.0 m, 0.0 km/h | Virtual drive to Old Mill, 0.2 kilometres.", 0), 0u)
      << lines[0];
  const std::regex second(R"(\d+ s, \d+\.\d m, \d+\.\d km/h)");
  // Line i reports second i + 1, and the last two lines, arrival and summary, are left out. With
  // six lines, i runs from 1 to 3 and expects seconds 2 to 4. regex_match must cover the whole
  // line, so an announcement on one of these would fail.
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], second)) << lines[i];
    EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + " s, ", 0), 0u) << lines[i];
  }
  // The arrival falls between whole seconds, hence the decimal in its time. The 200.0 m match the
  // 0.2 kilometres announced at the start.
  EXPECT_TRUE(
      std::regex_match(lines[lines.size() - 2],
                       std::regex(R"(\d+\.\d s, 200\.0 m, 0\.0 km/h \| Virtual drive complete\. The road )"
                                  R"(ends 51 metres from the selected place\.)")))
      << lines[lines.size() - 2];
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(completed in \d+\.\d s)"))) << lines.back();
  // The same seed drives the same way; another seed another driver.
  EXPECT_EQ(run_tool("drive-sim " + fixture("drive_town.json") + " " + fixture("drive_gap_route.json") +
                     " 1700000000123456789")
                .out,
            again.out);
  EXPECT_NE(
      run_tool("drive-sim " + fixture("drive_town.json") + " " + fixture("drive_gap_route.json") + " 7").out,
      again.out);
}

TEST_F(DriveSim, TakesTheSignalWaitOfTheDataFolder) {
  settings(R"({"signal_wait_seconds":4})");
  const ToolRun run =
      run_tool("drive-sim " + fixture("drive_town.json") + " " + fixture("drive_route.json") + " 3");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find(" | Waiting at a mapped signalized crossing.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" | Traffic is clear. Continuing.\n"), std::string::npos);
  // The newline inside the pattern requires the summary to follow the completion directly, with no
  // further words on that line.
  EXPECT_NE(run.out.find(" | Virtual drive complete.\ncompleted in "), std::string::npos);
}

TEST_F(DriveSim, BadArgumentsAndFilesAreRefused) {
  // Exit code 2 stands for bad arguments, here a missing and a negative seed; 1 stands for files
  // that cannot be used.
  EXPECT_EQ(run_tool("drive-sim " + fixture("drive_town.json") + " " + fixture("drive_route.json")).exit_code,
            2);
  EXPECT_EQ(run_tool("drive-sim " + fixture("drive_town.json") + " " + fixture("drive_route.json") + " -1")
                .exit_code,
            2);
  EXPECT_EQ(run_tool("drive-sim /nonexistent.json " + fixture("drive_route.json") + " 1").exit_code, 1);
  const ToolRun swapped =
      run_tool("drive-sim " + fixture("drive_route.json") + " " + fixture("drive_town.json") + " 1");
  EXPECT_EQ(swapped.exit_code, 1);
  // The prefix shows that the first file was refused as an area, before any complaint about the
  // route.
  EXPECT_EQ(swapped.out.rfind("area: ", 0), 0u) << swapped.out;
}

}  // namespace
