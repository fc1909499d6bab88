#pragma once

// Subcommands register themselves at start-up:
//
//   static const vl::tool::Registration reg{"describe", "AREA_FILE LAT LON HEADING",
//                                           "speaks the position texts", run_describe};
//
// A subcommand gets its own arguments (without the name) and returns the exit
// code: 0 on success, 1 when the core reported a failure, 2 on bad usage.

#include <functional>
#include <string>
#include <vector>

namespace vl::tool {

using Args = std::vector<std::string>;

struct Command {
  std::string name;
  std::string usage;
  std::string summary;
  std::function<int(const Args&)> run;
};

std::vector<Command>& commands();

struct Registration {
  Registration(std::string name, std::string usage, std::string summary,
               std::function<int(const Args&)> run) {
    commands().push_back({std::move(name), std::move(usage), std::move(summary), std::move(run)});
  }
};

// Prints "usage: vanterlook-tool NAME USAGE" to standard error; returns 2.
int usage_error(const std::string& name);

}  // namespace vl::tool
