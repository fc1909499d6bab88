#pragma once

// Runs the built vanterlook-tool (VL_TOOL_PATH) as a program, the way a
// developer would, and captures its standard output.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vl::testing {

struct ToolRun {
  int exit_code;
  std::string out;
};

inline ToolRun run_tool(const std::string& args) {
  const std::string command = std::string(VL_TOOL_PATH) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace vl::testing
