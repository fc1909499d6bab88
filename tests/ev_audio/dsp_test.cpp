/*
 * Checks the audio building blocks one at a time against results worked out separately: stored
 * filter coefficients, a hand trace of a filter, a direct convolution sum and a hand-computed
 * random draw. Fixed seeds make a failure repeat on the next run. Exact comparison is used where
 * no rounding may show, and a tolerance where rounding or chance comes in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ev_audio/dsp.hpp"

namespace {

using vl::audio::Biquad;
using vl::audio::HrirVoice;
using vl::audio::kHrirTaps;
using vl::audio::StereoKernel;

TEST(Biquad, CoefficientsFollowTheCookbookInSinglePrecision) {
  const Biquad lp = vl::audio::low_pass(650.0f);
  EXPECT_FLOAT_EQ(lp.b0, 0.0020110535f);
  EXPECT_FLOAT_EQ(lp.b1, 0.00402210699f);
  EXPECT_FLOAT_EQ(lp.b2, 0.0020110535f);
  EXPECT_FLOAT_EQ(lp.a1, -1.8691833f);
  EXPECT_FLOAT_EQ(lp.a2, 0.877227545f);

  const Biquad bp = vl::audio::band_pass(680.0f, 0.75f);
  EXPECT_FLOAT_EQ(bp.b0, 0.060581293f);
  EXPECT_EQ(bp.b1, 0.0f);
  EXPECT_FLOAT_EQ(bp.b2, -0.060581293f);
  EXPECT_FLOAT_EQ(bp.a1, -1.87002659f);
  EXPECT_FLOAT_EQ(bp.a2, 0.878837407f);

  // At 42 Hz the poles lie close to the unit circle: 1 + a1 + a2 is only about 0.000036, so a
  // small rounding change in a1 or a2 shifts the filter a great deal.
  const Biquad road = vl::audio::band_pass(42.0f, 2.1f);
  EXPECT_FLOAT_EQ(road.b0, 0.00142272317f);
  EXPECT_FLOAT_EQ(road.a1, -1.99711871f);
  EXPECT_FLOAT_EQ(road.a2, 0.997154534f);
}

TEST(Biquad, StepsInTransposedDirectFormTwo) {
  // The fields are b0, b1, b2, a1, a2 in that order. Each is plus or minus a power of two, so no
  // step rounds and exact comparison works.
  Biquad f{0.5f, 0.25f, 0.125f, -0.5f, 0.25f};
  // y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
  EXPECT_EQ(f.step(1.0f), 0.5f);   // s1 = 0.25 + 0.25 = 0.5, s2 = 0.125 - 0.125 = 0
  EXPECT_EQ(f.step(0.0f), 0.5f);   // s1 = 0.25, s2 = -0.125
  EXPECT_EQ(f.step(0.0f), 0.25f);  // s1 = 0.125 - 0.125 = 0, s2 = -0.0625
  EXPECT_EQ(f.step(0.0f), 0.0f);
}

StereoKernel random_kernel(std::mt19937& rng) {
  std::uniform_real_distribution<float> tap(-0.5f, 0.5f);
  StereoKernel k;
  for (int n = 0; n < kHrirTaps; ++n) {
    k.left[n] = tap(rng);
    k.right[n] = tap(rng);
  }
  return k;
}

TEST(HrirVoice, ConvolvesItsInputWithBothKernelsAcrossTheRingsWrap) {
  std::mt19937 rng(7);
  const StereoKernel kernel = random_kernel(rng);
  HrirVoice impulse(kernel, 30.0f);
  EXPECT_EQ(impulse.azimuth(), 30.0f);
  for (int n = 0; n < 300; ++n) {
    const HrirVoice::Out out = impulse.step(n == 0 ? 1.0f : 0.0f);
    // An impulse reads the kernel back tap by tap. Once it is older than the last tap the output
    // must be exactly 0, which a stale ring slot would spoil.
    EXPECT_EQ(out.left, n < kHrirTaps ? kernel.left[n] : 0.0f) << n;
    EXPECT_EQ(out.right, n < kHrirTaps ? kernel.right[n] : 0.0f) << n;
  }

  HrirVoice voice(kernel, 30.0f);
  std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
  std::vector<float> input(700);
  for (float& x : input) x = sample(rng);
  for (std::size_t n = 0; n < input.size(); ++n) {
    double left = 0, right = 0;
    // k stops at n because nothing was heard before the first sample; this also keeps n - k from
    // wrapping below zero.
    for (int k = 0; k < kHrirTaps && k <= static_cast<int>(n); ++k) {
      left += double{kernel.left[k]} * input[n - k];
      right += double{kernel.right[k]} * input[n - k];
    }
    const HrirVoice::Out out = voice.step(input[n]);
    EXPECT_NEAR(out.left, left, 2e-5) << n;
    EXPECT_NEAR(out.right, right, 2e-5) << n;
  }
}

TEST(HrirVoice, NewKernelsKeepTheInputsAlreadyHeard) {
  std::mt19937 rng(11);
  const StereoKernel first = random_kernel(rng), second = random_kernel(rng);
  HrirVoice voice(first, 0.0f);
  voice.step(1.0f);
  voice.step(0.0f);
  voice.set_kernel(second, 45.0f);
  EXPECT_EQ(voice.azimuth(), 45.0f);
  // The impulse is now three frames old.
  const HrirVoice::Out out = voice.step(0.0f);
  EXPECT_EQ(out.left, second.left[2]);
  EXPECT_EQ(out.right, second.right[2]);
}

TEST(Xorshift, DrawsBipolarWhiteNoiseAndUniformNumbers) {
  vl::audio::Xorshift32 g{1};
  // 1 ^ 1 << 13 = 8193; ^ 8193 >> 17 = 8193; ^ 8193 << 5 = 270,369.
  EXPECT_EQ(g.next(), 270'369u);
  vl::audio::Xorshift32 noise{937'302'673u};
  double sum = 0, lo = 1, hi = -1;
  for (int i = 0; i < 100'000; ++i) {
    const float w = noise.white();
    sum += w;
    lo = std::fmin(lo, w);
    hi = std::fmax(hi, w);
  }
  // The mean of 100,000 uniform draws from -1 to 1 typically strays by about 0.0018, so 0.01
  // leaves more than five times that.
  EXPECT_NEAR(sum / 100'000, 0.0, 0.01);
  EXPECT_LT(lo, -0.999);
  EXPECT_GT(hi, 0.999);
  vl::audio::Xorshift32 u{42};
  for (int i = 0; i < 10'000; ++i) {
    const float x = u.uniform();
    ASSERT_GE(x, 0.0f);
    ASSERT_LE(x, 1.0f);
  }
}

}  // namespace
