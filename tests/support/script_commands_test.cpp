// The table of commands in tests/scripts/README.md and the driver's own
// table name the same commands with the same arguments, so that the page a
// script's author reads is the driver's.

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/script_session.hpp"

namespace vl::testing {
namespace {

// The first cell of every row of the Commands table, word -> arguments, and
// the words given more than once.
struct ReadmeTable {
  std::map<std::string, std::string> commands;
  std::vector<std::string> repeated;
};

// "| `WORD ARGUMENTS` | ...": a `\|` in the cell is an alternative's bar.
ReadmeTable read_readme_table(std::istream& in) {
  ReadmeTable table;
  bool in_commands = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) in_commands = line == "## Commands";
    if (!in_commands || line.rfind("| `", 0) != 0) continue;
    const std::size_t end = line.find("` |", 3);
    if (end == std::string::npos) continue;
    std::string cell;
    for (std::size_t i = 3; i < end; ++i) {
      if (line[i] == '\\' && i + 1 < end && line[i + 1] == '|') continue;
      cell += line[i];
    }
    const std::size_t blank = cell.find(' ');
    const std::string word = cell.substr(0, blank);
    const std::string arguments = blank == std::string::npos ? std::string() : cell.substr(blank + 1);
    if (!table.commands.emplace(word, arguments).second) table.repeated.push_back(word);
  }
  return table;
}

TEST(ScriptCommands, ReadmeTableIsTheDriversTable) {
  std::ifstream in(VL_SCRIPTS_README, std::ios::binary);
  ASSERT_TRUE(in) << VL_SCRIPTS_README;
  const ReadmeTable readme = read_readme_table(in);
  EXPECT_THAT(readme.repeated, ::testing::IsEmpty()) << "one row a command";

  std::map<std::string, std::string> driver;
  for (const ScriptCommand& command : script_commands()) {
    EXPECT_TRUE(driver.emplace(std::string(command.word), std::string(command.arguments)).second)
        << "the driver has two commands " << command.word;
    EXPECT_NE(command.run, nullptr) << command.word;
  }
  for (const auto& [word, arguments] : driver) {
    const auto found = readme.commands.find(word);
    if (found == readme.commands.end()) {
      ADD_FAILURE() << "the README's table lacks `" << word << "`";
    } else {
      EXPECT_EQ(found->second, arguments) << "the arguments of `" << word << "`";
    }
  }
  for (const auto& [word, arguments] : readme.commands) {
    EXPECT_TRUE(driver.contains(word)) << "the driver has no command `" << word << "`";
  }
}

// The reader itself: escaped bars, commands without arguments, and rows
// outside the Commands section left alone.
TEST(ScriptCommands, ReadmeRowsAreReadAsWritten) {
  std::istringstream page(
      "## Start\n"
      "| `start X` | not a command |\n"
      "## Commands\n"
      "| Command | What it does |\n"
      "|---|---|\n"
      "| `sound device\\|none` | a choice |\n"
      "| `tick` | no arguments |\n"
      "| `tick` | again |\n"
      "## Output\n"
      "| `said TEXT` | not a command either |\n");
  const ReadmeTable table = read_readme_table(page);
  EXPECT_EQ(table.commands, (std::map<std::string, std::string>{{"sound", "device|none"}, {"tick", ""}}));
  EXPECT_EQ(table.repeated, std::vector<std::string>{"tick"});
}

}  // namespace
}  // namespace vl::testing
