// Build-time generator of the cabin sound's embedded data:
//
//   make_cabin_data OUT_DIR
//
// writes cabin_kernels.bin (two 128-frame reflection responses),
// cabin_texture.bin (80 s of synthesized 16-bit stereo cabin ambience at
// 44,100 Hz) and cabin_data_stamp.hpp, which names the folder and carries a
// hash of the two files so a compiler cache never serves an object with stale
// data. The head-related responses are the measured head's (make_hrtf.cpp).
//
// Everything is computed from +, -, *, / and sqrt in doubles (the portable
// sine and cosine included) from fixed seeds, so every build machine writes
// the same bytes.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/generator.hpp"
#include "common/portable_math.hpp"

namespace {

using vl::audio::generator::kPi;
constexpr double kRate = 44100.0;
constexpr int kTaps = 128;
constexpr std::size_t kTextureFrames = 3'528'000;

struct SplitMix {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in -1..1.
  double white() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1.0; }
};

using vl::audio::generator::Pass;
using vl::audio::generator::put_word;
using vl::audio::generator::Section;
Section low_pass(double f0) { return vl::audio::generator::section(Pass::Low, f0, 0.707, kRate); }
Section band_pass(double f0, double q) { return vl::audio::generator::section(Pass::Band, f0, q, kRate); }

// The last 16 taps fade out so the truncated tail does not click.
void fade_tail(std::array<double, kTaps>& h) {
  for (int n = kTaps - 16; n < kTaps; ++n) {
    const double u = static_cast<double>(n - (kTaps - 16) + 1) / 17.0;
    h[n] *= 0.5 + 0.5 * vl::pmath::cos(kPi * u);
  }
}

// --- Cabin reflections --------------------------------------------------------
//
// A handful of early reflections off glass and trim, decaying over about a
// millisecond, smoothed into a short diffuse burst; the same for both ears.

std::array<double, kTaps> reflection_kernel(const std::array<int, 10>& delays,
                                            const std::array<int, 10>& signs, double decay) {
  std::array<double, kTaps> sparse{};
  double g = 1.0;
  int last = 0;
  for (std::size_t k = 0; k < delays.size(); ++k) {
    for (; last < delays[k]; ++last) g *= decay;
    sparse[delays[k]] += signs[k] * g;
  }
  constexpr std::array<double, 5> smooth{1.0 / 16, 4.0 / 16, 6.0 / 16, 4.0 / 16, 1.0 / 16};
  std::array<double, kTaps> h{};
  for (int n = 0; n < kTaps; ++n) {
    for (int j = 0; j < 5; ++j) {
      if (n - j >= 0) h[n] += smooth[j] * sparse[n - j];
    }
  }
  fade_tail(h);
  return h;
}

std::vector<unsigned char> make_cabin_kernels() {
  const std::array<std::array<double, kTaps>, 2> kernels{
      reflection_kernel({0, 7, 13, 22, 31, 43, 55, 68, 84, 101}, {1, -1, 1, 1, -1, 1, -1, -1, 1, -1}, 0.975),
      reflection_kernel({0, 9, 17, 26, 38, 49, 63, 79, 94, 112}, {1, 1, -1, 1, -1, -1, 1, -1, 1, 1}, 0.97)};
  std::vector<unsigned char> out;
  for (const auto& h : kernels) {
    for (int n = 0; n < kTaps; ++n) put_word(out, 0.6 * h[n], 0.6 * h[n]);
  }
  return out;
}

// --- Cabin ambience -------------------------------------------------------------
//
// Three bands of filtered noise, each partly shared between the ears: the
// boomy low rumble of the body with its cabin modes, the tyres' roar and the
// air of the ventilation; each drifts slowly in level. Now and then the car
// crosses a joint: a dull thump from the front axle and a softer one from the
// rear a moment later.

// One band's filter: cascaded low-passes and/or a base band-pass, plus
// resonant peaks fed by the same input.
struct BandFilter {
  std::vector<Section> cascade;
  std::vector<Section> peaks;
  std::vector<double> peak_gains;
  double step(double x) {
    double y = x;
    for (Section& s : cascade) y = s.step(y);
    for (std::size_t i = 0; i < peaks.size(); ++i) y += peak_gains[i] * peaks[i].step(x);
    return y;
  }
};

struct Ambience {
  BandFilter proto;
  double shared;
  double level;
  double drift_depth;
  std::uint64_t seed;
};

std::vector<unsigned char> make_cabin_texture() {
  std::vector<Ambience> bands;
  {
    Ambience rumble;
    rumble.proto.cascade = {low_pass(150.0), low_pass(150.0)};
    rumble.proto.peaks = {band_pass(42.0, 5.0), band_pass(71.0, 6.0), band_pass(108.0, 5.0)};
    rumble.proto.peak_gains = {0.09, 0.07, 0.05};
    rumble.shared = 0.85;
    rumble.level = 0.05;
    rumble.drift_depth = 0.22;
    rumble.seed = 0x5eed0001;
    bands.push_back(rumble);
  }
  {
    Ambience tyres;
    tyres.proto.cascade = {band_pass(650.0, 0.8)};
    tyres.proto.peaks = {band_pass(1250.0, 1.2)};
    tyres.proto.peak_gains = {0.5};
    tyres.shared = 0.5;
    tyres.level = 0.014;
    tyres.drift_depth = 0.3;
    tyres.seed = 0x5eed0002;
    bands.push_back(tyres);
  }
  {
    Ambience air;
    air.proto.cascade = {band_pass(1800.0, 0.5), low_pass(6000.0)};
    air.shared = 0.2;
    air.level = 0.005;
    air.drift_depth = 0.15;
    air.seed = 0x5eed0003;
    bands.push_back(air);
  }

  // Each band's filter output for unit white input, measured on two seconds
  // of noise of its own, so the levels below are RMS levels.
  std::vector<double> unit(bands.size());
  for (std::size_t b = 0; b < bands.size(); ++b) {
    BandFilter f = bands[b].proto;
    SplitMix noise{bands[b].seed ^ 0xca11b4a7e};
    double sum = 0;
    constexpr int kWarm = 4410, kMeasure = 88200;
    for (int n = 0; n < kWarm + kMeasure; ++n) {
      const double y = f.step(noise.white());
      if (n >= kWarm) sum += y * y;
    }
    unit[b] = std::sqrt(sum / kMeasure);
  }

  struct Running {
    BandFilter common, left, right;
    SplitMix n_common, n_left, n_right, n_drift;
    double drift = 0;
  };
  std::vector<Running> run;
  for (const Ambience& a : bands) {
    run.push_back({a.proto, a.proto, a.proto, SplitMix{a.seed * 3 + 1}, SplitMix{a.seed * 5 + 2},
                   SplitMix{a.seed * 7 + 3}, SplitMix{a.seed * 11 + 4}});
  }

  // Joints: a damped 55 Hz body resonance and a short knock, both axles.
  BandFilter thump_l{{band_pass(55.0, 4.0)}, {band_pass(420.0, 2.0)}, {0.35}};
  BandFilter thump_r = thump_l;
  SplitMix joints{0x5eed0004};
  auto next_gap = [&joints] {
    return static_cast<std::size_t>((5.5 + 3.5 * joints.white()) * kRate);  // 2 to 9 s
  };
  std::size_t next_joint = next_gap();
  std::size_t rear_joint = 0;
  double joint_height = 0;
  constexpr std::size_t kAxleGap = 6615;  // 0.15 s

  // One-pole drift of about 0.3 Hz; white noise through it has an RMS of
  // sqrt(k / 2), which the division below takes out.
  const double k = 2.0 * kPi * 0.3 / kRate;
  const double drift_norm = 1.0 / std::sqrt(k / 2.0);

  std::vector<unsigned char> out;
  out.reserve(kTextureFrames * 4);
  for (std::size_t n = 0; n < kTextureFrames; ++n) {
    double l = 0, r = 0;
    for (std::size_t b = 0; b < bands.size(); ++b) {
      Running& s = run[b];
      const double c = s.common.step(s.n_common.white());
      const double ol = s.left.step(s.n_left.white());
      const double orr = s.right.step(s.n_right.white());
      s.drift += k * (s.n_drift.white() - s.drift);
      double d = s.drift * drift_norm;
      d = d > 2.0 ? 2.0 : (d < -2.0 ? -2.0 : d);
      const double g = bands[b].level / unit[b] * (1.0 + bands[b].drift_depth * 0.5 * d);
      const double wc = std::sqrt(bands[b].shared), wo = std::sqrt(1.0 - bands[b].shared);
      l += g * (wc * c + wo * ol);
      r += g * (wc * c + wo * orr);
    }
    double kick = 0;
    if (n == next_joint) {
      joint_height = 0.55 + 0.45 * joints.white();
      kick = joint_height;
      rear_joint = n + kAxleGap;
      next_joint = n + next_gap();
    } else if (n == rear_joint) {
      kick = 0.6 * joint_height;
    }
    l += 0.9 * thump_l.step(kick);
    r += 0.9 * thump_r.step(kick);
    put_word(out, l > 0.99 ? 0.99 : (l < -0.99 ? -0.99 : l), r > 0.99 ? 0.99 : (r < -0.99 ? -0.99 : r));
  }
  return out;
}

// --- Output -----------------------------------------------------------------

std::uint64_t fnv1a(std::uint64_t h, const std::vector<unsigned char>& bytes) {
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cabin_data OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The folder goes into an assembler string inside a C++ string literal.
  if (dir.find_first_of("\"\\\n") != std::string::npos) {
    std::fprintf(stderr, "make_cabin_data: the build folder's path must not contain quotes or backslashes\n");
    return 1;
  }
  const std::vector<unsigned char> kernels = make_cabin_kernels();
  const std::vector<unsigned char> texture = make_cabin_texture();
  if (kernels.size() != 1'024 || texture.size() != 14'112'000) {
    std::fprintf(stderr, "make_cabin_data: wrong data sizes\n");
    return 1;
  }
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  hash = fnv1a(fnv1a(hash, kernels), texture);
  char stamp[512];
  const int len = std::snprintf(stamp, sizeof stamp,
                                "// Generated by make_cabin_data.\n#pragma once\n"
                                "#define VL_CABIN_DATA_DIR \"%s\"\n#define VL_CABIN_DATA_STAMP \"%016llx\"\n",
                                dir.c_str(), static_cast<unsigned long long>(hash));
  if (len < 0 || static_cast<std::size_t>(len) >= sizeof stamp) {
    std::fprintf(stderr, "make_cabin_data: the build folder's path is too long\n");
    return 1;
  }
  using vl::audio::generator::write_file;
  const bool ok =
      write_file("make_cabin_data", dir + "/cabin_kernels.bin", kernels.data(), kernels.size()) &&
      write_file("make_cabin_data", dir + "/cabin_texture.bin", texture.data(), texture.size()) &&
      write_file("make_cabin_data", dir + "/cabin_data_stamp.hpp", stamp, static_cast<std::size_t>(len));
  return ok ? 0 : 1;
}
