/*
 * Computes the raised-cosine rise once, so that a glide later only looks up its gains.
 */
#include "audio/fade.hpp"

#include <algorithm>
#include <cmath>

#include "common/portable_math.hpp"

namespace vl::audio {

// 240 frames at 48,000 Hz; at least one, so that back() exists even at a rate of 0.
FadeShape::FadeShape(std::uint32_t rate)
    : shape_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(rate * kSeconds)))) {
  constexpr double kPi = 3.14159265358979323846;
  const auto n = static_cast<double>(shape_.size());
  for (std::size_t k = 0; k + 1 < shape_.size(); ++k) {
    shape_[k] = static_cast<float>(0.5 - 0.5 * pmath::cos(kPi * static_cast<double>(k + 1) / n));
  }
  shape_.back() = 1.0f;
}

}  // namespace vl::audio
