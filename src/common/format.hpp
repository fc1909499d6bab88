#pragma once

// Decimal formatting that gives the same characters on every platform: built
// on std::to_chars, never on the C library's printf rounding.

#include <cstdint>
#include <string>

namespace vl {

// `value` with exactly `decimals` digits after the point, rounded from its
// exact binary value (ties to even); "-0" keeps its sign as printed by the
// value. Non-finite values read "NaN", "inf" and "-inf".
std::string format_fixed(double value, int decimals);

// format_fixed for a coordinate that is said: one that rounds to zero reads
// without a minus sign ("0.000000", never "-0.000000").
std::string format_coordinate(double value, int decimals);

// Shortest text that reads back to the same double ("0.1", "1e+21").
std::string format_shortest(double value);

std::string format_int(std::int64_t value);
std::string format_uint(std::uint64_t value);

}  // namespace vl
