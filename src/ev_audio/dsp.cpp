#include "ev_audio/dsp.hpp"

#include <cstring>

#include "common/portable_math.hpp"

namespace vl::audio {

namespace {

// The sine and cosine of a single-precision angle, rounded from the portable
// double routines so the coefficients have the same bits on every build.
float sin_f(float x) { return static_cast<float>(pmath::sin(static_cast<double>(x))); }
float cos_f(float x) { return static_cast<float>(pmath::cos(static_cast<double>(x))); }

Biquad cookbook(bool band, float f0, float q) {
  const float w0 = 2.0f * kPi * f0 / kSampleRate;
  const float cw = cos_f(w0);
  const float alpha = sin_f(w0) / (2.0f * q);
  const float a0 = 1.0f + alpha;
  Biquad f;
  if (band) {
    f.b0 = alpha / a0;
    f.b1 = 0.0f;
    f.b2 = -alpha / a0;
  } else {
    f.b0 = (1.0f - cw) / 2.0f / a0;
    f.b1 = (1.0f - cw) / a0;
    f.b2 = f.b0;
  }
  f.a1 = -2.0f * cw / a0;
  f.a2 = (1.0f - alpha) / a0;
  return f;
}

// Four floats added lane by lane; each lane is plain IEEE arithmetic, so
// the sums do not depend on whether the compiler maps them onto vector
// registers.
typedef float Lanes __attribute__((vector_size(16)));

Lanes load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

float sum_lanes(Lanes v) { return (v[0] + v[2]) + (v[1] + v[3]); }

}  // namespace

Biquad low_pass(float f0) { return cookbook(false, f0, 0.707f); }
Biquad band_pass(float f0, float q) { return cookbook(true, f0, q); }

void HrirVoice::set_kernel(const StereoKernel& kernel, float azimuth_deg) {
  for (int k = 0; k < kHrirTaps; ++k) {
    left_rev_[kHrirTaps - 1 - k] = kernel.left[k];
    right_rev_[kHrirTaps - 1 - k] = kernel.right[k];
  }
  azimuth_ = azimuth_deg;
}

// Both ears' sums over 128 taps as sixteen partial sums per ear (partial sum
// n takes the taps j with j mod 16 = n), added in one fixed order. The wide
// form below computes exactly the same lanes with the same operations.
namespace {

HrirVoice::Out convolve(const float* left, const float* right, const float* h) {
  Lanes l0{}, l1{}, l2{}, l3{}, r0{}, r1{}, r2{}, r3{};
  for (int j = 0; j < kHrirTaps; j += 16) {
    const Lanes h0 = load(h + j), h1 = load(h + j + 4), h2 = load(h + j + 8), h3 = load(h + j + 12);
    l0 += load(left + j) * h0;
    l1 += load(left + j + 4) * h1;
    l2 += load(left + j + 8) * h2;
    l3 += load(left + j + 12) * h3;
    r0 += load(right + j) * h0;
    r1 += load(right + j + 4) * h1;
    r2 += load(right + j + 8) * h2;
    r3 += load(right + j + 12) * h3;
  }
  return {sum_lanes((l0 + l2) + (l1 + l3)), sum_lanes((r0 + r2) + (r1 + r3))};
}

#if defined(__x86_64__)
typedef float WideLanes __attribute__((vector_size(32)));

[[gnu::target("avx")]] inline WideLanes wide(const float* p) {
  WideLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::target("avx")]] HrirVoice::Out convolve_wide(const float* left, const float* right, const float* h) {
  WideLanes la{}, lb{}, ra{}, rb{};  // lanes 0-7 and 8-15
  for (int j = 0; j < kHrirTaps; j += 16) {
    const WideLanes ha = wide(h + j), hb = wide(h + j + 8);
    la += wide(left + j) * ha;
    lb += wide(left + j + 8) * hb;
    ra += wide(right + j) * ha;
    rb += wide(right + j + 8) * hb;
  }
  // (l0 + l2) and (l1 + l3) in the two halves, then their sum.
  const WideLanes l = la + lb, r = ra + rb;
  const Lanes lsum = Lanes{l[0], l[1], l[2], l[3]} + Lanes{l[4], l[5], l[6], l[7]};
  const Lanes rsum = Lanes{r[0], r[1], r[2], r[3]} + Lanes{r[4], r[5], r[6], r[7]};
  return {sum_lanes(lsum), sum_lanes(rsum)};
}

const bool kHaveAvx = __builtin_cpu_supports("avx");
#endif

}  // namespace

HrirVoice::Out HrirVoice::step(float v) {
  history_[position_] = v;
  history_[position_ + kHrirTaps] = v;
  // history_[position_ + 1 + j] is the input 127 - j frames ago, for j = 0..127.
  const float* h = history_.data() + position_ + 1;
  position_ = (position_ + 1) & (kHrirTaps - 1);
#if defined(__x86_64__)
  if (kHaveAvx) return convolve_wide(left_rev_.data(), right_rev_.data(), h);
#endif
  return convolve(left_rev_.data(), right_rev_.data(), h);
}

}  // namespace vl::audio
