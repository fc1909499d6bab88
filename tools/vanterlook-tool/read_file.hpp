#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace vl::tool {

// The whole file as bytes, or nothing when it cannot be read.
inline std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace vl::tool
