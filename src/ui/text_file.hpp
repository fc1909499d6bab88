#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vl::ui {

// The whole file, or nothing when it is missing or cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace vl::ui
