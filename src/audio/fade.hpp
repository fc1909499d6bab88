#pragma once

// How every change of level glides: a raised cosine over a few milliseconds,
// short enough that a stop is heard as at once, long enough not to click.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::audio {

class FadeShape {
 public:
  static constexpr double kSeconds = 0.005;

  // Built before mixing starts (it allocates).
  explicit FadeShape(std::uint32_t rate);

  std::size_t frames() const { return shape_.size(); }
  // Rises from just above 0 at 0 to exactly 1 at frames() - 1.
  float operator[](std::size_t k) const { return shape_[k]; }

 private:
  std::vector<float> shape_;
};

// A gain on its way to a target along a FadeShape; a new target glides from
// wherever the gain is.
class Glide {
 public:
  // At `level` at once.
  void jump(float level) {
    gain_ = from_ = to_ = level;
    left_ = 0;
  }
  void aim(float target, const FadeShape& shape) {
    if (target == to_) return;
    from_ = gain_;
    to_ = target;
    left_ = shape.frames();
  }
  // Stops a glide upward where it is.
  void no_louder() {
    if (to_ > gain_) jump(gain_);
  }
  float gain() const { return gain_; }
  // Frames until the target is reached; 0 once it is.
  std::size_t left() const { return left_; }
  // The gain of the next frame.
  float next(const FadeShape& shape) {
    if (left_ > 0) {
      --left_;
      gain_ = left_ == 0 ? to_ : from_ + (to_ - from_) * shape[shape.frames() - 1 - left_];
    }
    return gain_;
  }

 private:
  float gain_ = 0.0f, from_ = 0.0f, to_ = 0.0f;
  std::size_t left_ = 0;
};

}  // namespace vl::audio
