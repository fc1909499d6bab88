/*
 * Checks the embedded cabin sound data and the lookup of ear responses by azimuth. table_entry
 * decodes the raw table by itself, so the lookup is held against the bytes and not against its own
 * output. The tests go from sizes and loudness, through the left and right balance of the table,
 * to interpolation, clamping and mirroring.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ev_audio/cabin_data.hpp"

namespace {

using vl::audio::hrir_for_azimuth;
using vl::audio::kHrirTaps;
using vl::audio::StereoKernel;

struct Entry {
  float left[kHrirTaps];
  float right[kHrirTaps];
};

// Entry i of the embedded table (azimuth 5 i degrees), read straight from
// its bytes.
Entry table_entry(int i) {
  Entry e;
  // Each tap takes 4 bytes, a 16-bit left value and then the right one. The index isn't checked;
  // the tests stay within 0 to 36, which is 0 to 180 degrees.
  const unsigned char* words = vl::audio::hrir_table().data() + 4 * kHrirTaps * i;
  for (int k = 0; k < kHrirTaps; ++k) {
    std::int16_t l, r;
    std::memcpy(&l, words + 4 * k, 2);
    std::memcpy(&r, words + 4 * k + 2, 2);
    // Dividing by a power of two is exact in a float, 16384 giving 0.5, which is what lets the
    // tests below compare for equality.
    e.left[k] = static_cast<float>(l) / 32768.0f;
    e.right[k] = static_cast<float>(r) / 32768.0f;
  }
  return e;
}

double energy(const float* taps) {
  double sum = 0;
  for (int k = 0; k < kHrirTaps; ++k) sum += double{taps[k]} * taps[k];
  return sum;
}

TEST(CabinData, IsEmbeddedAtItsSizes) {
  EXPECT_EQ(vl::audio::hrir_table().size(), 18'944u);
  EXPECT_EQ(vl::audio::cabin_kernels().size(), 1'024u);
  EXPECT_EQ(vl::audio::cabin_texture().size(), 14'112'000u);
  EXPECT_EQ(vl::audio::cabin_texture().size(), vl::audio::kTextureFrames * 4);

  // The ambience is a quiet, steady sound in both channels, never clipped.
  for (int channel = 0; channel < 2; ++channel) {
    double sum = 0, peak = 0;
    // Every seventh frame is enough for a level: 3,528,000 frames give 504,000 samples a channel,
    // the same count the mean below divides by.
    for (std::size_t f = 0; f < vl::audio::kTextureFrames; f += 7) {
      const double s = vl::audio::texture_sample(f, channel);
      sum += s * s;
      peak = std::fmax(peak, std::fabs(s));
    }
    const double rms = std::sqrt(sum / (vl::audio::kTextureFrames / 7.0));
    EXPECT_GT(rms, 0.01) << channel;
    EXPECT_LT(rms, 0.2) << channel;
    EXPECT_LT(peak, 0.99) << channel;
  }
}

TEST(CabinData, TheNearEarIsOnTheRightForPositiveAzimuthsAndFrontAndBackAreBalanced) {
  for (int i : {0, 36}) {
    const Entry e = table_entry(i);
    EXPECT_EQ(std::memcmp(e.left, e.right, sizeof e.left), 0) << 5 * i << " degrees";
  }
  // Off the middle the near ear hears several times the far ear's energy;
  // close to ahead and behind the two come together.
  for (int i = 3; i <= 28; ++i) {
    const Entry e = table_entry(i);
    EXPECT_GT(energy(e.right), 4.0 * energy(e.left)) << 5 * i << " degrees";
  }
  // The sound reaches the near ear first.
  const Entry side = table_entry(18);
  // Index of the first tap that reaches 0.05 in size, or kHrirTaps when none does.
  auto onset = [](const float* taps) {
    int k = 0;
    while (k < kHrirTaps && std::fabs(taps[k]) < 0.05f) ++k;
    return k;
  };
  // At 90 degrees the right ear must lead by more than 10 taps.
  EXPECT_LT(onset(side.right) + 10, onset(side.left));

  const StereoKernel a = vl::audio::cabin_kernel(0), b = vl::audio::cabin_kernel(1);
  EXPECT_EQ(a.left, a.right);
  EXPECT_EQ(b.left, b.right);
  // Comparing one side will do, since each kernel has just been shown to be the same in both ears.
  EXPECT_NE(a.left, b.left);
}

TEST(CabinData, HrirForAzimuthInterpolatesClampsAndMirrors) {
  const Entry e0 = table_entry(0), e1 = table_entry(1), e19 = table_entry(19), e36 = table_entry(36);
  // Byte equality: at a multiple of 5 degrees the entry must come back untouched, as 95 does from
  // entry 19.
  auto equals = [](const std::array<float, kHrirTaps>& got, const float* want) {
    return std::memcmp(got.data(), want, sizeof(float) * kHrirTaps) == 0;
  };
  EXPECT_TRUE(equals(hrir_for_azimuth(0.0f).left, e0.left));
  EXPECT_TRUE(equals(hrir_for_azimuth(95.0f).right, e19.right));
  EXPECT_TRUE(equals(hrir_for_azimuth(180.0f).left, e36.left));

  EXPECT_EQ(hrir_for_azimuth(200.0f).left, hrir_for_azimuth(180.0f).left);
  EXPECT_EQ(hrir_for_azimuth(200.0f).right, hrir_for_azimuth(180.0f).right);
  // -200 is clamped to -180, then served from the entry for 180 with the ears swapped.
  const StereoKernel back_left = hrir_for_azimuth(-200.0f);
  EXPECT_TRUE(equals(back_left.left, e36.right));
  EXPECT_TRUE(equals(back_left.right, e36.left));

  // A source at -95 degrees sounds from the left exactly as one at 95 from the right.
  const StereoKernel left = hrir_for_azimuth(-95.0f), right = hrir_for_azimuth(95.0f);
  EXPECT_EQ(left.left, right.right);
  EXPECT_EQ(left.right, right.left);

  // 2.5 degrees lies midway between entries 0 and 1, so each weighs 0.5: taps of 0.25 and 0.5
  // would give 0.375. Halves and sums of 16-bit values are exact in a float, so no tolerance is
  // needed.
  const StereoKernel half = hrir_for_azimuth(2.5f), mirrored = hrir_for_azimuth(-2.5f);
  for (int k = 0; k < kHrirTaps; ++k) {
    EXPECT_EQ(half.left[k], 0.5f * e0.left[k] + 0.5f * e1.left[k]) << k;
    EXPECT_EQ(half.right[k], 0.5f * e0.right[k] + 0.5f * e1.right[k]) << k;
  }
  EXPECT_EQ(mirrored.left, half.right);
  EXPECT_EQ(mirrored.right, half.left);
}

}  // namespace
