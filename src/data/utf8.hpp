#pragma once

#include <string>
#include <string_view>

namespace vl {

bool is_valid_utf8(std::string_view bytes);

// Every invalid sequence replaced by U+FFFD, as a text decoder does.
std::string to_valid_utf8(std::string bytes);

// Without leading and trailing Unicode white space (U+FEFF is not white space).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vl
