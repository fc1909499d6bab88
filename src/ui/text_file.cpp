#include "ui/text_file.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vl::ui {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code ec;
  // A folder opens on some systems and then fails on the first read.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

}  // namespace vl::ui
