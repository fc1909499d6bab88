// Build-time generator of the measured head:
//
//   make_hrtf SET.sofa OUT.cpp
//
// reads a measured set of head-related impulse responses (the MIT KEMAR
// responses with the normal pinna that Debian's libmysofa1 installs) through
// libmysofa and writes a C++ source holding, for the horizontal plane at
// azimuths 0, 5 ... 180 degrees (positive to the right):
//
// - the spatial player's responses at 44,100 and 48,000 Hz, kHrtfTaps taps
//   per ear, minimum phase: the time of arrival is left out, the player adds
//   it from the geometry of the head;
// - the cabin sound's table at 44,100 Hz, 128 frames of packed 16-bit taps
//   (left in the low half of each little-endian word, right in the high
//   half), each ear keeping its measured time of arrival.
//
// Each response is the measured one divided by the average over every
// measured direction and both ears (diffuse-field equalisation: what is left
// is what the direction adds, without the loudspeaker's and the ear canal's
// colour). Its difference from its partner across the ear axis (30 and 150
// degrees, ahead and behind) is then doubled, the spectral enhancement that
// helps listeners tell front from back on a head that is not their own; at 90
// degrees, its own partner, nothing changes. From the resulting magnitude,
// sampled at the target rate, the minimum-phase response follows through the
// real cepstrum.
//
// Everything after reading the file is computed from +, -, *, /, sqrt and
// the core's portable exp, sine and cosine, so every build machine writes the
// same bytes.

#include <mysofa.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/generator.hpp"
#include "audio/hrtf.hpp"
#include "common/portable_math.hpp"

namespace {

using Complex = std::complex<double>;
using vl::audio::kHrtfAzimuths;
using vl::audio::kHrtfTaps;
using vl::audio::generator::fft;

using vl::audio::generator::kPi;
using vl::audio::generator::put_word;
constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLn10 = 2.30258509299404568402;
constexpr double kSetRate = 44100.0;
constexpr int kGrid = 2048;           // FFT of the measured responses
constexpr int kCepstrum = 8192;       // FFT of the minimum-phase step
constexpr double kEnhancement = 2.0;  // the front-back difference, times this
// Below this the measurement's loudspeaker gives little; the response fades
// to flat at 0 Hz, as a head is transparent to long waves.
constexpr double kLowHz = 400.0;
// From the first to the second the response fades to flat: up there the
// measurement's loudspeaker gives little, and little of our sound lives.
constexpr double kHighHz = 13000.0;
constexpr double kTopHz = 18000.0;
constexpr int kTableTaps = 128;
constexpr double kTableLead = 8.0;  // frames before the near ear's arrival
// The cabin mix was balanced for responses of about a quarter of unit energy.
constexpr double kTableGain = 0.4;

// Natural logarithm from the portable exp: the exponent exactly, then
// Halley steps on the mantissa.
double ln(double x) {
  int e = 0;
  const double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  double y = m - 1.0;
  for (int i = 0; i < 6; ++i) {
    const double ey = vl::pmath::exp(y);
    y += 2.0 * (m - ey) / (m + ey);
  }
  return y + e * kLn2;
}

// Power per bin 0 .. kGrid / 2 of a measured response.
std::vector<double> power_of(const float* ir, int taps) {
  std::vector<Complex> a(kGrid);
  for (int n = 0; n < taps && n < kGrid; ++n) a[n] = ir[n];
  fft(a, false);
  std::vector<double> p(kGrid / 2 + 1);
  for (int k = 0; k <= kGrid / 2; ++k) p[k] = std::norm(a[k]);
  return p;
}

// Where the response first reaches a tenth of its peak, in fractional frames.
double arrival(const float* ir, int taps) {
  double peak = 0;
  for (int n = 0; n < taps; ++n) peak = std::fmax(peak, std::fabs(ir[n]));
  const double threshold = 0.1 * peak;
  for (int n = 1; n < taps; ++n) {
    const double a = std::fabs(ir[n - 1]), b = std::fabs(ir[n]);
    if (b >= threshold) return n - 1 + (a >= threshold ? 0.0 : (threshold - a) / (b - a));
  }
  return 0;
}

struct Measured {
  // Natural log of the magnitude per bin of the measurement grid, for
  // azimuth 5 i and ear e (0 left, 1 right).
  std::vector<double> log_magnitude[kHrtfAzimuths][2];
  double arrival[kHrtfAzimuths][2] = {};
};

bool read_set(const char* path, Measured& out) {
  int err = 0;
  MYSOFA_HRTF* h = mysofa_load(path, &err);
  if (h == nullptr) {
    std::fprintf(stderr, "make_hrtf: cannot read %s (libmysofa error %d)\n", path, err);
    return false;
  }
  const char* type = mysofa_getAttribute(h->SourcePosition.attributes, const_cast<char*>("Type"));
  const bool spherical = type != nullptr && std::string(type) == "spherical";
  if (h->R != 2 || h->C != 3 || h->N < 256 || h->DataSamplingRate.elements < 1 ||
      h->DataSamplingRate.values[0] != kSetRate || !spherical || h->ReceiverPosition.elements < 6) {
    std::fprintf(stderr, "make_hrtf: %s is not a two-ear set at 44,100 Hz in spherical positions\n", path);
    mysofa_free(h);
    return false;
  }
  const int taps = static_cast<int>(h->N);
  // The receiver on the +y side is the left ear.
  const int left = h->ReceiverPosition.values[1] > 0 ? 0 : 1;

  std::vector<double> diffuse(kGrid / 2 + 1, 0.0);
  for (unsigned m = 0; m < h->M; ++m) {
    for (int r = 0; r < 2; ++r) {
      const std::vector<double> p = power_of(h->DataIR.values + (m * 2 + r) * h->N, taps);
      for (int k = 0; k <= kGrid / 2; ++k) diffuse[k] += p[k];
    }
  }
  for (double& d : diffuse) d /= 2.0 * h->M;

  bool complete = true;
  for (int i = 0; i < kHrtfAzimuths && complete; ++i) {
    // The file counts azimuths anticlockwise, to the left.
    const double wanted = i == 0 ? 0.0 : 360.0 - 5.0 * i;
    int found = -1;
    for (unsigned m = 0; m < h->M; ++m) {
      const float* pos = h->SourcePosition.values + 3 * m;
      if (pos[1] == 0.0f && std::fabs(pos[0] - wanted) < 1e-3) found = static_cast<int>(m);
    }
    if (found < 0) {
      complete = false;
      break;
    }
    for (int ear = 0; ear < 2; ++ear) {
      const int r = ear == 0 ? left : 1 - left;
      const float* ir = h->DataIR.values + (found * 2 + r) * h->N;
      const std::vector<double> p = power_of(ir, taps);
      std::vector<double>& lm = out.log_magnitude[i][ear];
      lm.resize(kGrid / 2 + 1);
      for (int k = 0; k <= kGrid / 2; ++k) lm[k] = 0.5 * ln(p[k] / diffuse[k]);
      out.arrival[i][ear] = arrival(ir, taps);
    }
  }
  mysofa_free(h);
  if (!complete) {
    std::fprintf(stderr, "make_hrtf: %s lacks a horizontal direction in 5-degree steps\n", path);
    return false;
  }
  // Straight ahead and behind, both ears hear the same.
  for (int i : {0, kHrtfAzimuths - 1}) {
    for (int k = 0; k <= kGrid / 2; ++k) {
      const double mean = 0.5 * (out.log_magnitude[i][0][k] + out.log_magnitude[i][1][k]);
      out.log_magnitude[i][0][k] = out.log_magnitude[i][1][k] = mean;
    }
    out.arrival[i][0] = out.arrival[i][1] = 0.5 * (out.arrival[i][0] + out.arrival[i][1]);
  }
  return true;
}

// The enhanced log magnitude of entry i, ear e, at `hz`.
double target_log_magnitude(const Measured& set, int i, int ear, double hz) {
  if (hz >= kTopHz) return 0.0;
  const double x = hz / kSetRate * kGrid;
  const int k = static_cast<int>(x);
  const double frac = x - k;
  auto at = [&](int entry) {
    const std::vector<double>& lm = set.log_magnitude[entry][ear];
    return k + 1 <= kGrid / 2 ? (1.0 - frac) * lm[k] + frac * lm[k + 1] : lm[kGrid / 2];
  };
  const double own = at(i), partner = at(kHrtfAzimuths - 1 - i);
  double v = own + 0.5 * (kEnhancement - 1.0) * (own - partner);
  if (hz < kLowHz) v *= hz / kLowHz;
  if (hz > kHighHz) v *= (kTopHz - hz) / (kTopHz - kHighHz);
  return v;
}

// The minimum-phase response of entry i, ear e at `rate`, delayed by
// `delay` frames, its first `taps` frames with the last quarter faded out.
std::vector<double> response(const Measured& set, int i, int ear, double rate, int taps, double delay) {
  std::vector<Complex> c(kCepstrum);
  for (int k = 0; k <= kCepstrum / 2; ++k) {
    c[k] = target_log_magnitude(set, i, ear, k * rate / kCepstrum);
    if (k > 0 && k < kCepstrum / 2) c[kCepstrum - k] = c[k];
  }
  fft(c, true);
  for (int n = 1; n < kCepstrum / 2; ++n) {
    c[n] *= 2.0;
    c[kCepstrum - n] = 0.0;
  }
  fft(c, false);
  for (int k = 0; k < kCepstrum; ++k) {
    // exp of the complex log spectrum, and the delay as a linear phase.
    const int signed_k = k <= kCepstrum / 2 ? k : k - kCepstrum;
    const double phase = c[k].imag() - 2.0 * kPi * signed_k * delay / kCepstrum;
    const double magnitude = vl::pmath::exp(c[k].real());
    c[k] = Complex(magnitude * vl::pmath::cos(phase), magnitude * vl::pmath::sin(phase));
  }
  // The bin at half the rate must stay real.
  c[kCepstrum / 2] = Complex(c[kCepstrum / 2].real(), 0.0);
  fft(c, true);
  std::vector<double> h(taps);
  const int fade = taps / 4;
  for (int n = 0; n < taps; ++n) {
    double w = 1.0;
    if (n >= taps - fade) w = 0.5 + 0.5 * vl::pmath::cos(kPi * (n - (taps - fade) + 1) / (fade + 1));
    h[n] = c[n].real() * w;
  }
  return h;
}

std::string float_literal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%af", static_cast<double>(static_cast<float>(v)));
  return buf;
}

std::string spatial_set(const Measured& set, const char* name, double rate) {
  std::string out =
      "const float " + std::string(name) + "[" + std::to_string(kHrtfAzimuths * 2 * kHrtfTaps) + "] = {";
  for (int i = 0; i < kHrtfAzimuths; ++i) {
    out += "\n    // " + std::to_string(5 * i) + " degrees";
    for (int ear = 0; ear < 2; ++ear) {
      const std::vector<double> h = response(set, i, ear, rate, kHrtfTaps, 0.0);
      for (int n = 0; n < kHrtfTaps; ++n) {
        out += n % 6 == 0 ? "\n    " : " ";
        out += float_literal(h[n]) + ",";
      }
    }
  }
  return out + "\n};\n";
}

std::string cabin_table(const Measured& set, bool& fits) {
  std::vector<unsigned char> bytes;
  double peak = 0;
  for (int i = 0; i < kHrtfAzimuths; ++i) {
    const double first = std::fmin(set.arrival[i][0], set.arrival[i][1]);
    std::vector<double> h[2];
    for (int ear = 0; ear < 2; ++ear) {
      h[ear] = response(set, i, ear, kSetRate, kTableTaps, kTableLead + set.arrival[i][ear] - first);
    }
    if (i == 0 || i == kHrtfAzimuths - 1) h[1] = h[0];
    for (int n = 0; n < kTableTaps; ++n) {
      peak = std::fmax(peak, std::fmax(std::fabs(kTableGain * h[0][n]), std::fabs(kTableGain * h[1][n])));
      put_word(bytes, kTableGain * h[0][n], kTableGain * h[1][n]);
    }
  }
  fits = peak < 1.0;
  std::string out = "const unsigned char kTable[" + std::to_string(bytes.size()) + "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out += "\n    ";
    out += std::to_string(bytes[i]) + ",";
  }
  return out + "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_hrtf SET.sofa OUT.cpp\n");
    return 2;
  }
  Measured set;
  if (!read_set(argv[1], set)) return 1;
  bool fits = false;
  const std::string table = cabin_table(set, fits);
  if (!fits) {
    std::fprintf(stderr, "make_hrtf: the cabin table would clip\n");
    return 1;
  }
  std::string cpp =
      "// Generated by src/audio/make_hrtf.cpp from the measured set: do not edit.\n"
      "#include \"audio/hrtf.hpp\"\n\nnamespace vl::audio {\nnamespace {\n\n";
  cpp += spatial_set(set, "k44100", 44100.0);
  cpp += spatial_set(set, "k48000", 48000.0);
  cpp += table;
  cpp +=
      "\n}  // namespace\n\n"
      "std::span<const float> embedded_hrtf(std::uint32_t rate) {\n"
      "  if (rate == 44100) return k44100;\n"
      "  if (rate == 48000) return k48000;\n"
      "  return {};\n}\n\n"
      "std::span<const unsigned char> measured_hrir_table() { return kTable; }\n\n"
      "}  // namespace vl::audio\n";
  return vl::audio::generator::write_file("make_hrtf", argv[2], cpp.data(), cpp.size()) ? 0 : 1;
}
