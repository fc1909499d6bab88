#pragma once

// Float-to-integer conversions that never reach undefined behaviour: NaN
// becomes 0 and out-of-range values saturate at the type's limits.

#include <cmath>
#include <concepts>
#include <limits>

namespace vl {

template <std::integral T>
constexpr T saturating_cast(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // max() of 64-bit types is not exactly representable: compare against 2^N.
  constexpr double limit = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
  if (v >= limit) return std::numeric_limits<T>::max();
  return static_cast<T>(v);  // truncates toward zero
}

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3); NaN stays NaN.
inline double round_half_away(double v) { return std::round(v); }

}  // namespace vl
