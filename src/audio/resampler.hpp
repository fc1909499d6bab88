#pragma once

// Band-limited sample-rate conversion: a Kaiser-windowed sinc kernel in a
// polyphase table, one row per output phase. Rates whose ratio needs more
// phases than the table holds are approximated by the nearest ratio it can
// step exactly (a pitch error below a hundredth of a semitone).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl::audio {

class ResampleKernel {
 public:
  // Built on the UI thread; shared, immutable, read by the audio thread.
  static std::shared_ptr<const ResampleKernel> make(std::uint32_t in_rate, std::uint32_t out_rate);

  std::uint32_t in_rate() const { return in_rate_; }
  std::uint32_t out_rate() const { return out_rate_; }
  // Output n lies at input position n * step / phases.
  std::uint32_t phases() const { return phases_; }
  std::uint32_t step() const { return step_; }
  // Taps of a row, a multiple of kLanes; the last ones may be zero.
  std::uint32_t taps() const { return taps_; }
  // Taps on each side of an output's position.
  std::uint32_t half_width() const { return half_; }
  static constexpr std::uint32_t kLanes = 8;
  const float* row(std::uint32_t phase) const { return coefficients_.data() + std::size_t{phase} * taps_; }

 private:
  std::uint32_t in_rate_ = 0, out_rate_ = 0, phases_ = 1, step_ = 1, taps_ = 0, half_ = 0;
  std::vector<float> coefficients_;
};

// What a resampler reads from: frames of `channels` interleaved samples at
// the kernel's input rate. Fewer frames than asked means the input has ended.
class FrameReader {
 public:
  virtual std::size_t read(float* out, std::size_t frames) = 0;

 protected:
  ~FrameReader() = default;
};

// One stream through a kernel. All memory is taken when it is made; process()
// allocates nothing.
class StreamResampler {
 public:
  // `channels` is 1 or 2; `max_out` bounds the output frames of one
  // process() call.
  StreamResampler(std::shared_ptr<const ResampleKernel> kernel, std::uint32_t channels, std::size_t max_out);

  // Writes up to `frames` output frames; fewer once the input has ended and
  // its last samples have rung out through the kernel.
  std::size_t process(FrameReader& input, float* out, std::size_t frames);
  bool finished() const { return finished_; }

 private:
  void refill(FrameReader& input, std::size_t needed);

  std::shared_ptr<const ResampleKernel> kernel_;
  std::uint32_t channels_;
  std::vector<float> buffer_;  // interleaved input frames, the oldest needed first
  std::size_t capacity_ = 0;   // in frames
  std::size_t available_ = 0;  // frames in buffer_
  std::size_t start_ = 0;      // first input frame of the next output
  std::uint32_t phase_ = 0;
  std::size_t tail_ = 0;  // zero frames still to add after the input ended
  bool input_ended_ = false;
  bool finished_ = false;
};

}  // namespace vl::audio
