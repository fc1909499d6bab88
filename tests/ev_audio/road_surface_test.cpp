/*
 * Checks the road surface against a second, plainer statement of it, from the hash of one cell
 * through the noise and the bumps to the signals made frame by frame. Noise and bumps depend only
 * on their arguments, so they can be recomputed here and compared. RoadState carries filters from
 * frame to frame, so each run being compared needs its own. Where bits must agree, the order of
 * float operations matters as much as the formula.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ev_audio/road_surface.hpp"

namespace {

using vl::audio::kTrackASeed;
using vl::audio::kTrackBSeed;
using vl::audio::lattice_noise;
using vl::audio::road_bump_noise;
using vl::audio::RoadSignals;
using vl::audio::RoadState;

// The cell values as the surface defines them: lowbias32 of the cell's low 32
// bits times 2,654,435,769, xor the key, read as a signed fraction.
float cell_value(std::int64_t n, std::uint32_t key) {
  // The cast keeps the low 32 bits, so negative cells work and cells 2^32 apart share a value. The
  // result runs from -1 to 1: a final x of 0x80000000 gives -1 and 0x40000000 gives 0.5.
  std::uint32_t x = (static_cast<std::uint32_t>(n) * 2'654'435'769u) ^ key;
  x ^= x >> 16;
  x *= 2'146'121'005u;
  x ^= x >> 15;
  x *= 2'221'713'035u;
  x ^= x >> 16;
  return static_cast<float>(static_cast<std::int32_t>(x)) * 0x1p-31f;
}

bool same_bits(const RoadSignals& a, const RoadSignals& b) {
  // The fields are copied into arrays so that struct padding cannot take part, and memcmp tells -0
  // from 0. A field added to RoadSignals is compared only once it is in both arrays.
  const float x[] = {a.left, a.right, a.mid, a.input_a, a.input_b, a.body_a, a.body_b};
  const float y[] = {b.left, b.right, b.mid, b.input_a, b.input_b, b.body_a, b.body_b};
  return std::memcmp(x, y, sizeof x) == 0;
}

TEST(LatticeNoise, IsTheCellValueOnACellAndTheMeanHalfWayIncludingNegativeCells) {
  const std::uint32_t key = 305'441'741u;
  for (std::int64_t n :
       {std::int64_t{0}, std::int64_t{7}, std::int64_t{-1}, std::int64_t{-3}, std::int64_t{123456}}) {
    const double x = static_cast<double>(n);
    EXPECT_EQ(lattice_noise(x, key), cell_value(n, key)) << n;
    EXPECT_FLOAT_EQ(lattice_noise(x + 0.5, key), (cell_value(n, key) + cell_value(n + 1, key)) / 2) << n;
    const float v = lattice_noise(x + 0.3, key);
    EXPECT_GE(v, std::fmin(cell_value(n, key), cell_value(n + 1, key))) << n;
    EXPECT_LE(v, std::fmax(cell_value(n, key), cell_value(n + 1, key))) << n;
  }
  // Negative cells hash by the low 32 bits of their two's complement.
  EXPECT_EQ(lattice_noise(-1.0, key), lattice_noise(4'294'967'295.0, key));
  // Both positions lie three quarters of the way between two cells, and the cells match in their
  // low 32 bits: -1 and 0 against 4,294,967,295 and 4,294,967,296.
  EXPECT_EQ(lattice_noise(-0.25, key), lattice_noise(4'294'967'295.75, key));
}

// Over 4,000 cells of 7 m, sampled every 2.5 cm: the share of cells with a
// bump and the bumps' height follow the roughness.
TEST(RoadBumpNoise, RoughnessSetsHowManyBumpsThereAreAndHowHigh) {
  struct Case {
    float roughness;
    double share;
    double height;
  };
  for (const Case c : {Case{0.0f, 0.025, 0.18}, Case{1.0f, 0.325, 0.93}}) {
    int with_bump = 0;
    double height_sum = 0;
    constexpr int kCells = 4000;
    for (int cell = 0; cell < kCells; ++cell) {
      double peak = 0;
      for (int i = 0; i < 280; ++i) {
        peak = std::fmax(peak, std::fabs(road_bump_noise(7.0 * cell + 0.025 * i, kTrackASeed, c.roughness)));
      }
      // Centres stay at least 1.05 m inside their cell and widths reach at most 0.58 m, so a
      // neighbour's bump enters this cell at under 0.2% of its height and cannot pass the
      // threshold.
      if (peak > 0.5 * c.height) {
        ++with_bump;
        height_sum += peak;
      }
    }
    EXPECT_NEAR(static_cast<double>(with_bump) / kCells, c.share, c.share * 0.2) << c.roughness;
    // The true peak lies at most 1.25 cm from a sample. That costs the narrowest bump, of width
    // 0.18 m, about 1% of its height, within the 2% allowed.
    EXPECT_NEAR(height_sum / with_bump, c.height, 0.02 * c.height) << c.roughness;
  }
}

TEST(RoadBumpNoise, ABumpUnderBothTracksLiesAtTheSamePlace) {
  int shared = 0;
  for (int cell = 0; cell < 2000 && shared < 5; ++cell) {
    double peak_a = 0, peak_b = 0, at_a = 0, at_b = 0;
    for (int i = 0; i < 700; ++i) {
      const double d = 7.0 * cell + 0.01 * i;
      const double a = road_bump_noise(d, kTrackASeed, 1.0f), b = road_bump_noise(d, kTrackBSeed, 1.0f);
      if (std::fabs(a) > peak_a) peak_a = std::fabs(a), at_a = d;
      if (std::fabs(b) > peak_b) peak_b = std::fabs(b), at_b = d;
    }
    if (peak_a > 0.5 && peak_b > 0.5) {
      ++shared;
      // Only whether a bump exists depends on the seed; its place, width and sign come from the
      // cell alone. Bumps of neighbouring cells are at least 2.1 m away and add too little to
      // change the float at the peak, so the heights agree exactly as well.
      EXPECT_EQ(at_a, at_b) << cell;
      EXPECT_EQ(road_bump_noise(at_a, kTrackASeed, 1.0f), road_bump_noise(at_a, kTrackBSeed, 1.0f)) << cell;
    }
  }
  EXPECT_EQ(shared, 5);
}

// The bumps as the surface defines them, with every bump of the three cells
// evaluated however far away it lies.
float bumps_of_three_cells(double d, std::uint32_t seed, float roughness) {
  const float p = 0.025f + 0.3f * (roughness * roughness);
  const float a = 0.18f + 0.75f * roughness;
  const auto c0 = static_cast<std::int64_t>(std::floor(d / 7.0));
  float sum = 0.0f;
  for (std::int64_t c = c0 - 1; c <= c0 + 1; ++c) {
    // The value is mapped from -1..1 to 0..1 and compared with the chance p, which is 0.025 at
    // roughness 0 and 0.325 at roughness 1.
    if ((cell_value(c, seed ^ 1'101'529'501u) + 1.0f) / 2.0f > p) continue;
    // A cell value of -1, 0 or 1 puts the centre 1.05, 3.5 or 5.95 m into the 7 m cell.
    const double centre = 7.0 * (static_cast<double>(c) + 0.15 +
                                 0.35 * (static_cast<double>(cell_value(c, 1'595'437'517u)) + 1.0));
    const double width = 0.18 + 0.4 * std::fabs(static_cast<double>(cell_value(c, 420'976'555u)));
    const double z = (d - centre) / width;
    const float signed_a = cell_value(c, 2'023'928'031u) > 0.0f ? a : -a;
    // The exponential is taken in double and each bump is rounded to float before it is added, in
    // rising cell order; another order could change the last bit.
    sum += static_cast<float>(signed_a * std::exp(-2.0 * (z * z)));
  }
  return sum;
}

TEST(RoadBumpNoise, GivesTheBitsOfEveryBumpOfTheThreeCellsSummed) {
  for (const float roughness : {0.0f, 0.4f, 1.0f}) {
    for (const std::uint32_t seed : {kTrackASeed, kTrackBSeed}) {
      for (double d = -3.0; d < 3000.0; d += 0.0137) {
        const float got = road_bump_noise(d, seed, roughness);
        const float want = bumps_of_three_cells(d, seed, roughness);
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << d << " " << roughness << " " << got << " " << want;
      }
    }
  }
}

// The per-frame road keeps the cells under the wheels between frames; it
// must give the bits of the plain functions everywhere, the first metres
// (negative rear positions) and a change of roughness included.
TEST(RoadSignals, TheFramesGiveTheBitsOfThePlainFunctions) {
  RoadState fast, plain;
  double d = 0;
  int mismatches = 0;
  for (int frame = 0; frame < 200'000; ++frame) {
    // The speed climbs from 0 to 40 m/s over the first 100,000 frames and then holds. The
    // roughness changes at frame 120,000, in the middle of the drive, so nothing kept from the old
    // roughness may survive.
    const float v = frame < 100'000 ? 0.0004f * static_cast<float>(frame) : 40.0f;
    const float roughness = frame < 120'000 ? 0.3f : 0.9f;
    d += v / 44100.0;
    const RoadSignals a = vl::audio::road_signals(fast, d, v, roughness, 1.1f, 1.0f);
    const RoadSignals b = vl::audio::road_signals_reference(plain, d, v, roughness, 1.1f, 1.0f);
    if (!same_bits(a, b) && ++mismatches < 5) ADD_FAILURE() << "frame " << frame << " at " << d << " m";
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(d, 100.0);
}

TEST(RoadSignals, TheSpeedFactorScalesTheRoadAndTheTextureFactorIsBounded) {
  struct Case {
    float v, texture;
    float factor;  // relative to 12 m/s on a texture of 1
  };
  const Case cases[] = {
      {12.0f, 1.5f, 1.5f}, {12.0f, 3.0f, 1.5f}, {12.0f, 0.2f, 0.5f}, {40.0f, 1.0f, 2.8f}, {60.0f, 1.0f, 2.8f},
  };
  // The same stretch of road for every case: the distance is driven apart
  // from the speed the factor is taken at.
  for (const Case& c : cases) {
    RoadState unit, scaled;
    double d = 0;
    double sum_unit = 0, sum_scaled = 0;
    for (int frame = 0; frame < 20'000; ++frame) {
      d += 12.0 / 44100.0;
      const RoadSignals a = vl::audio::road_signals(unit, d, 12.0f, 0.5f, 1.0f, 0.0f);
      const RoadSignals b = vl::audio::road_signals(scaled, d, c.v, 0.5f, c.texture, 0.0f);
      sum_unit += std::fabs(a.left) + std::fabs(a.right);
      sum_scaled += std::fabs(b.left) + std::fabs(b.right);
      ASSERT_EQ(a.body_a, b.body_a);
    }
    // The factor is constant within a case, so the ratio of the summed magnitudes is the factor
    // itself. A texture of 3.0 is held to 1.5 and 0.2 is raised to 0.5, while 40 and 60 m/s both
    // give 2.8.
    EXPECT_NEAR(sum_scaled / sum_unit, c.factor, 1e-4) << c.v << " " << c.texture;
  }
}

TEST(RoadSignals, StandingStillTheRoadIsSilentAndItsFiltersRingOut) {
  RoadState road;
  double d = 0;
  float body_peak = 0;
  for (int frame = 0; frame < 44'100; ++frame) {
    d += 14.0 / 44100.0;
    const RoadSignals s = vl::audio::road_signals(road, d, 14.0f, 0.5f, 1.0f, 0.0f);
    body_peak = std::fmax(body_peak, std::fabs(s.body_a));
  }
  ASSERT_GT(body_peak, 0.0f);
  float late = 0;
  for (int frame = 0; frame < 3 * 44'100; ++frame) {
    // With the speed at 0 the direct signals must be exactly 0 from the first frame, while the
    // body filters still hold energy from the drive and need time to die away.
    const RoadSignals s = vl::audio::road_signals(road, d, 0.0f, 0.5f, 1.0f, 0.0f);
    EXPECT_EQ(s.left, 0.0f);
    EXPECT_EQ(s.right, 0.0f);
    EXPECT_EQ(s.mid, 0.0f);
    if (frame >= 2 * 44'100) late = std::fmax(late, std::fmax(std::fabs(s.body_a), std::fabs(s.body_b)));
  }
  EXPECT_LT(late, 1e-6f * body_peak);
}

}  // namespace
