#pragma once

// What the build-time generators of sound data share (make_hrtf.cpp,
// make_clips.cpp, make_cabin_data.cpp): audio-EQ cookbook sections, a
// radix-2 transform in doubles from the portable sine and cosine (so that
// every build machine writes the same bytes), 16-bit rounding, and writing a
// file whole.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/portable_math.hpp"

namespace vl::audio::generator {

inline constexpr double kPi = 3.14159265358979323846;

// A second-order section, transposed direct form II.
struct Section {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
  double step(double x) {
    const double y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

enum class Pass { Low, High, Band };

// The cookbook's low-, high- or band-pass (0 dB peak) at f0 Hz.
inline Section section(Pass pass, double f0, double q, double rate) {
  const double w0 = 2.0 * kPi * f0 / rate;
  const double cw = pmath::cos(w0);
  const double alpha = pmath::sin(w0) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  Section s;
  if (pass == Pass::Band) {
    s.b0 = alpha / a0;
    s.b2 = -alpha / a0;
  } else if (pass == Pass::Low) {
    s.b0 = s.b2 = (1.0 - cw) / 2.0 / a0;
    s.b1 = (1.0 - cw) / a0;
  } else {
    s.b0 = s.b2 = (1.0 + cw) / 2.0 / a0;
    s.b1 = -(1.0 + cw) / a0;
  }
  s.a1 = -2.0 * cw / a0;
  s.a2 = (1.0 - alpha) / a0;
  return s;
}

// In place, the length a power of two; `inverse` also divides by it.
inline void fft(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len *= 2) {
    const double step = (inverse ? 2.0 : -2.0) * kPi / static_cast<double>(len);
    for (std::size_t k = 0; k < len / 2; ++k) {
      const double angle = step * static_cast<double>(k);
      const std::complex<double> w(pmath::cos(angle), pmath::sin(angle));
      for (std::size_t i = 0; i < n; i += len) {
        const std::complex<double> t = w * a[i + k + len / 2];
        a[i + k + len / 2] = a[i + k] - t;
        a[i + k] += t;
      }
    }
  }
  if (inverse) {
    for (std::complex<double>& x : a) x /= static_cast<double>(n);
  }
}

// A sample in -1..1 as 16-bit PCM, rounded half away from zero and clamped.
inline std::int16_t to_pcm(double x) {
  double v = x * 32768.0;
  v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  return static_cast<std::int16_t>(v);
}

inline void put_u16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// One frame word of a stereo response: the left tap in the low half, the
// right tap in the high half, each as 16-bit PCM.
inline void put_word(std::vector<unsigned char>& out, double left, double right) {
  put_u16(out, static_cast<std::uint16_t>(to_pcm(left)));
  put_u16(out, static_cast<std::uint16_t>(to_pcm(right)));
}

// Writes `size` bytes to `path`; on failure says so on stderr for `tool`.
inline bool write_file(const char* tool, const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(data, 1, size, f) == size;
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
  return ok;
}

}  // namespace vl::audio::generator
