#pragma once

// Shared by the reader's two halves: json_reader.cpp (white space, arrays,
// objects, errors, parse) and json_scan.cpp (literals, strings, numbers and
// the scalar reads).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json_reader.hpp"

namespace vl::json {

namespace detail {
inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace detail

struct Reader::Number {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool negative = false;
  bool integer = true;  // no fraction and no exponent
  bool fits = true;     // the digits fit the 64-bit mantissa
  std::uint64_t mantissa = 0;
  double value = 0.0;  // for floats (and integers too large for 64 bits)

  std::string_view text(std::string_view all) const { return all.substr(begin, end - begin); }
};

}  // namespace vl::json
