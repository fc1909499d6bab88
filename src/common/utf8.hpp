#pragma once

#include <string>
#include <string_view>

namespace vl {

bool is_valid_utf8(std::string_view bytes);

// Every invalid sequence replaced by U+FFFD, as a text decoder does.
std::string to_valid_utf8(std::string bytes);

}  // namespace vl
