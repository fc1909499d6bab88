#pragma once

#include <string>
#include <string_view>

namespace vl::win32 {

// Invalid sequences become U+FFFD on both sides.
std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

}  // namespace vl::win32
