/*
 * Converts audio between sample rates by first computing a table of filter rows for a pair of
 * rates, then sliding a window of one row's width along each stream's buffered input. The next
 * output's position is a whole frame (start_) plus phase_ in units of 1/phases, so it advances in
 * integers without drift. process() calls refill() when the window would pass the buffered frames;
 * refill() compacts, reads, and after the input's end feeds silence until the stream finishes.
 */
#include "audio/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "common/portable_math.hpp"

namespace vl::audio {
namespace {

constexpr std::uint32_t kMaxPhases = 1024;
// Taps on each side at or above unity ratio; a downward ratio widens the
// kernel by the same factor.
constexpr double kHalfWidth = 24.0;
constexpr double kMaxHalfWidth = 192.0;
// The -6 dB point as a fraction of the lower Nyquist frequency.
constexpr double kCutoff = 0.90;
constexpr double kKaiserBeta = 7.5;
constexpr double kPi = 3.14159265358979323846;

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200 && term > 1e-16 * sum; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

double sinc(double x) {
  if (x == 0.0) return 1.0;
  return pmath::sin(kPi * x) / (kPi * x);
}

}  // namespace

std::shared_ptr<const ResampleKernel> ResampleKernel::make(std::uint32_t in_rate, std::uint32_t out_rate) {
  auto k = std::make_shared<ResampleKernel>();
  k->in_rate_ = in_rate;
  k->out_rate_ = out_rate;
  // Lowest terms keep the table small: 44100 to 48000 has g = 300, giving 160 phases and a step of
  // 147.
  const std::uint32_t g = std::gcd(in_rate, out_rate);
  std::uint64_t phases = out_rate / g, step = in_rate / g;
  if (phases > kMaxPhases) {
    // Adding half the divisor rounds to the nearest step: 44100 to 48001 would need 48001 phases
    // and gets 1024 with a step of 941. The product needs 64 bits.
    step = std::max<std::uint64_t>(1, (std::uint64_t{in_rate} * kMaxPhases + out_rate / 2) / out_rate);
    phases = kMaxPhases;
  }
  k->phases_ = static_cast<std::uint32_t>(phases);
  k->step_ = static_cast<std::uint32_t>(step);

  const double ratio = std::min(1.0, static_cast<double>(phases) / static_cast<double>(step));
  const double half = std::min(kMaxHalfWidth, std::ceil(kHalfWidth / ratio));
  const double fc = 0.5 * ratio * kCutoff;  // cycles per input sample
  const auto h = static_cast<std::uint32_t>(half);
  k->half_ = h;
  // Rounded up to whole lanes: 48000 to 44100 has h = 27, so 54 taps become 56 and the last two
  // stay zero.
  k->taps_ = (2 * h + kLanes - 1) / kLanes * kLanes;
  k->coefficients_.resize(std::size_t{k->phases_} * k->taps_);
  const double i0_beta = bessel_i0(kKaiserBeta);
  for (std::uint32_t p = 0; p < k->phases_; ++p) {
    float* row = k->coefficients_.data() + std::size_t{p} * k->taps_;
    const double frac = static_cast<double>(p) / k->phases_;
    double sum = 0.0;
    std::vector<double> r(k->taps_, 0.0);
    for (std::uint32_t j = 0; j < 2 * h; ++j) {
      const double d = static_cast<double>(h) - 1.0 - j + frac;  // distance from the output's position
      const double x = d / half;
      // Tap 2h - 1 of phase 0 lies exactly on the window's edge (d = -h) and gets zero; the test
      // also keeps the square root's argument positive.
      const double w = x * x < 1.0 ? bessel_i0(kKaiserBeta * std::sqrt(1.0 - x * x)) / i0_beta : 0.0;
      r[j] = 2.0 * fc * sinc(2.0 * fc * d) * w;
      sum += r[j];
    }
    // Dividing by the sum gives each row unit gain for a constant signal, so the level does not
    // ripple from phase to phase.
    for (std::uint32_t j = 0; j < k->taps_; ++j) row[j] = static_cast<float>(r[j] / sum);
  }
  return k;
}

StreamResampler::StreamResampler(std::shared_ptr<const ResampleKernel> kernel, std::uint32_t channels,
                                 std::size_t max_out)
    : kernel_(std::move(kernel)), channels_(channels) {
  const std::uint32_t taps = kernel_->taps();
  // Room for one window plus the input that max_out outputs step over: 48 taps, 512 outputs and
  // 147/160 give 48 + 470 + 2 = 520 frames.
  capacity_ = taps + (max_out * kernel_->step()) / kernel_->phases() + 2;
  buffer_.assign(capacity_ * channels_, 0.0f);
  // Silence before the first frame, so output 0 lies on input frame 0.
  available_ = kernel_->half_width() - 1;
}

void StreamResampler::refill(FrameReader& input, std::size_t needed) {
  if (start_ > 0) {
    // The old and new ranges may overlap, hence memmove. Frames before start_ are behind the
    // window and no later output reads them.
    std::memmove(buffer_.data(), buffer_.data() + start_ * channels_,
                 (available_ - start_) * channels_ * sizeof(float));
    available_ -= start_;
    start_ = 0;
  }
  needed = std::min(needed, capacity_);
  if (available_ >= needed) return;
  if (!input_ended_) {
    const std::size_t want = needed - available_;
    const std::size_t got = input.read(buffer_.data() + available_ * channels_, want);
    available_ += got;
    if (got < want) {
      input_ended_ = true;
      // A full window of silence lets the last real frames pass through every tap. It is handed
      // out piecemeal, as later calls need it.
      tail_ = kernel_->taps();
    }
  }
  if (input_ended_ && available_ < needed && tail_ > 0) {
    const std::size_t zeros = std::min(tail_, needed - available_);
    std::fill_n(buffer_.data() + available_ * channels_, zeros * channels_, 0.0f);
    available_ += zeros;
    tail_ -= zeros;
  }
}

std::size_t StreamResampler::process(FrameReader& input, float* out, std::size_t frames) {
  if (finished_ || frames == 0) return 0;
  const std::uint32_t taps = kernel_->taps(), phases = kernel_->phases(), step = kernel_->step();
  // Start of this call's last output, so that one read can usually serve the whole call: 512
  // outputs from position 0 at 147/160 start last at frame 469.
  const std::size_t last_start = start_ + (phase_ + (frames - 1) * std::size_t{step}) / phases;
  if (last_start + taps > available_) refill(input, last_start + taps);
  std::size_t produced = 0;
  while (produced < frames) {
    if (start_ + taps > available_) {
      refill(input, start_ + taps);
      // Still short after a refill means input and silence are both used up; finished_ then makes
      // later calls return 0.
      if (start_ + taps > available_) {
        finished_ = true;
        break;
      }
    }
    const float* row = kernel_->row(phase_);
    const float* in = buffer_.data() + start_ * channels_;
    // Lane by lane, so the sums vectorise without reordering any addition.
    constexpr std::uint32_t kLanes = ResampleKernel::kLanes;
    if (channels_ == 1) {
      float acc[kLanes] = {};
      for (std::size_t j = 0; j < taps; j += kLanes) {
        const float* r = row + j;
        const float* x = in + j;
        for (std::size_t k = 0; k < kLanes; ++k) acc[k] += r[k] * x[k];
      }
      out[produced] = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    } else {
      float left[kLanes] = {}, right[kLanes] = {};
      for (std::size_t j = 0; j < taps; j += kLanes) {
        const float* r = row + j;
        const float* x = in + 2 * j;
        for (std::size_t k = 0; k < kLanes; ++k) {
          left[k] += r[k] * x[2 * k];
          right[k] += r[k] * x[2 * k + 1];
        }
      }
      out[2 * produced] =
          ((left[0] + left[1]) + (left[2] + left[3])) + ((left[4] + left[5]) + (left[6] + left[7]));
      out[2 * produced + 1] =
          ((right[0] + right[1]) + (right[2] + right[3])) + ((right[4] + right[5]) + (right[6] + right[7]));
    }
    ++produced;
    // Carries whole frames out of the phase: with 160 phases and a step of 147, phase 147 goes to
    // 294, which is one frame on at phase 134.
    phase_ += step;
    start_ += phase_ / phases;
    phase_ %= phases;
  }
  return produced;
}

}  // namespace vl::audio
