// Generates the four cue clips at build time and writes them as complete
// mono 16-bit PCM WAV files embedded in a C++ source:
//
//   make_clips OUT.cpp [WAV_DIR]
//
// Everything is computed from +, -, *, / and the core's portable sine, so
// every build host writes the same bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/generator.hpp"
#include "common/portable_math.hpp"

namespace {

namespace generator = vl::audio::generator;

using generator::kPi;

struct Clip {
  const char* name;
  std::uint32_t rate;
  std::vector<double> samples;
};

double wrap_phase(double p) {
  while (p >= 2.0 * kPi) p -= 2.0 * kPi;
  return p;
}

// A struck partial: a sine at `hz` with a short raised-cosine attack and an
// exponential decay of time constant `tau`, added from frame `at`.
void add_partial(std::vector<double>& s, std::uint32_t rate, std::size_t at, double hz, double amp,
                 double attack, double tau) {
  const double step = 2.0 * kPi * hz / rate;
  const double decay = 1.0 - 1.0 / (tau * rate);  // per frame, close to exp(-1 / (tau * rate))
  const auto attack_frames = static_cast<std::size_t>(attack * rate);
  double phase = 0.0, env = 1.0;
  for (std::size_t i = at; i < s.size(); ++i) {
    const std::size_t k = i - at;
    double a = env;
    if (k < attack_frames) a *= 0.5 - 0.5 * vl::pmath::cos(kPi * static_cast<double>(k) / attack_frames);
    s[i] += amp * a * vl::pmath::sin(phase);
    phase = wrap_phase(phase + step);
    env *= decay;
    if (env < 1e-6) break;
  }
}

// A breath of noise between `low` and `high` Hz (fourth-order edges), with
// a raised-cosine attack and an exponential decay of time constant `tau`,
// added from frame `at`: the broadband part that a head colours by
// direction.
void add_noise(std::vector<double>& s, std::uint32_t rate, std::size_t at, double amp, double attack,
               double tau, double low, double high, std::uint32_t seed) {
  std::uint32_t x = seed;
  using generator::Pass;
  generator::Section h1 = generator::section(Pass::High, low, 0.7071067811865476, rate), h2 = h1;
  generator::Section l1 = generator::section(Pass::Low, high, 0.7071067811865476, rate), l2 = l1;
  const double decay = 1.0 - 1.0 / (tau * rate);
  const auto attack_frames = static_cast<std::size_t>(attack * rate);
  double env = 1.0;
  for (std::size_t i = at; i < s.size() && env > 1e-5; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const double white = static_cast<double>(x) / 2147483648.0 - 1.0;
    const std::size_t k = i - at;
    double a = env;
    if (k < attack_frames) a *= 0.5 - 0.5 * vl::pmath::cos(kPi * static_cast<double>(k) / attack_frames);
    s[i] += amp * a * l2.step(l1.step(h2.step(h1.step(white))));
    env *= decay;
  }
}

// Fades the first and last `seconds` to silence, so the clip starts and ends
// at zero (the beacon then loops without a step).
void fade_ends(std::vector<double>& s, std::uint32_t rate, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n && i < s.size(); ++i) {
    const double g = 0.5 - 0.5 * vl::pmath::cos(kPi * static_cast<double>(i) / n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

void normalize(std::vector<double>& s, double peak) {
  double m = 0.0;
  for (double v : s) m = v > m ? v : (-v > m ? -v : m);
  if (m > 0.0) {
    for (double& v : s) v *= peak / m;
  }
}

// Every clip keeps its body below 1 kHz and its brightness from 3.5 kHz up,
// where the head's shadow and the outer ear's colour are strongest; little
// lies between, where a head tells the least.

Clip beacon() {
  // Two glassy pings per loop: A5 with high, bell-like partials and a breath
  // of air on each strike.
  Clip c{"beacon_clip", 44100, std::vector<double>(106551, 0.0)};
  for (std::size_t at : {std::size_t{0}, std::size_t{53276}}) {
    add_partial(c.samples, c.rate, at, 880.0, 1.0, 0.004, 0.25);
    add_partial(c.samples, c.rate, at, 4186.0, 0.45, 0.003, 0.10);
    add_partial(c.samples, c.rate, at, 6272.0, 0.45, 0.003, 0.07);
    add_noise(c.samples, c.rate, at, 0.6, 0.002, 0.05, 3500.0, 10000.0,
              0x9E3779B9u + static_cast<std::uint32_t>(at));
  }
  fade_ends(c.samples, c.rate, 0.003);
  normalize(c.samples, 0.70);
  return c;
}

Clip poi_cue() {
  // A rising two-note chime, E5 then A5, each note bright with high partials.
  Clip c{"poi_cue_clip", 48000, std::vector<double>(16362, 0.0)};
  const std::size_t second = 5760;
  add_partial(c.samples, c.rate, 0, 659.3, 1.0, 0.003, 0.08);
  add_partial(c.samples, c.rate, 0, 3955.7, 0.40, 0.003, 0.05);
  add_partial(c.samples, c.rate, 0, 5933.6, 0.40, 0.003, 0.05);
  add_noise(c.samples, c.rate, 0, 0.5, 0.002, 0.03, 3500.0, 10000.0, 0x2545F491u);
  add_partial(c.samples, c.rate, second, 880.0, 1.0, 0.003, 0.10);
  add_partial(c.samples, c.rate, second, 4400.0, 0.40, 0.003, 0.06);
  add_partial(c.samples, c.rate, second, 6160.0, 0.40, 0.003, 0.06);
  add_noise(c.samples, c.rate, second, 0.5, 0.002, 0.03, 3500.0, 10000.0, 0x2545F492u);
  fade_ends(c.samples, c.rate, 0.010);
  normalize(c.samples, 0.70);
  return c;
}

Clip crossing_cue() {
  // Two dry wooden knocks: a hollow body and the crack of the strike.
  Clip c{"crossing_cue_clip", 48000, std::vector<double>(14422, 0.0)};
  for (std::size_t at : {std::size_t{0}, std::size_t{7200}}) {
    add_partial(c.samples, c.rate, at, 820.0, 1.0, 0.001, 0.025);
    add_partial(c.samples, c.rate, at, 4100.0, 0.4, 0.0005, 0.015);
    add_noise(c.samples, c.rate, at, 2.2, 0.0005, 0.010, 3500.0, 10000.0,
              0x6C078965u + static_cast<std::uint32_t>(at));
  }
  fade_ends(c.samples, c.rate, 0.005);
  normalize(c.samples, 0.70);
  return c;
}

Clip resume_cue() {
  // A soft upward glide from A4 to A5 with a rising breath of air above it.
  Clip c{"resume_cue_clip", 48000, std::vector<double>(28849, 0.0)};
  const std::size_t n = c.samples.size();
  std::vector<double> air(n, 0.0);
  add_noise(air, c.rate, 0, 1.0, 0.0, 1e9, 3500.0, 10000.0, 0x1B873593u);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    const double hz = 440.0 * (1.0 + t);
    double env = t < 0.05 ? t / 0.05 : (t > 0.7 ? (1.0 - t) / 0.3 : 1.0);
    env *= env;
    c.samples[i] = env * (vl::pmath::sin(phase) + 0.45 * vl::pmath::sin(wrap_phase(7.0 * phase)) +
                          (0.6 + 0.6 * t) * air[i]);
    phase = wrap_phase(phase + 2.0 * kPi * hz / c.rate);
  }
  fade_ends(c.samples, c.rate, 0.010);
  normalize(c.samples, 0.65);
  return c;
}

void put16(std::vector<unsigned char>& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  put16(b, v & 0xFFFFu);
  put16(b, v >> 16);
}
void put_tag(std::vector<unsigned char>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(t[i]));
}

std::vector<unsigned char> wav_bytes(const Clip& c) {
  const auto data = static_cast<std::uint32_t>(2 * c.samples.size());
  std::vector<unsigned char> b;
  put_tag(b, "RIFF");
  put32(b, 36 + data);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, 1);  // mono
  put32(b, c.rate);
  put32(b, c.rate * 2);
  put16(b, 2);
  put16(b, 16);
  put_tag(b, "data");
  put32(b, data);
  for (double v : c.samples) {
    double q = v * 32767.0;
    q = q < 0 ? q - 0.5 : q + 0.5;
    auto i = static_cast<std::int32_t>(q);
    i = i > 32767 ? 32767 : (i < -32768 ? -32768 : i);
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(i)));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_clips OUT.cpp [WAV_DIR]\n");
    return 2;
  }
  const Clip clips[] = {beacon(), poi_cue(), crossing_cue(), resume_cue()};
  std::string cpp =
      "// Generated by src/audio/clips/make_clips.cpp: do not edit.\n"
      "#include \"audio_engine/clips.hpp\"\n\nnamespace vl::audio {\nnamespace {\n";
  for (const Clip& c : clips) {
    const std::vector<unsigned char> b = wav_bytes(c);
    cpp += "const unsigned char k_" + std::string(c.name) + "[" + std::to_string(b.size()) + "] = {";
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (i % 24 == 0) cpp += "\n";
      cpp += std::to_string(b[i]);
      cpp += ',';
    }
    cpp += "\n};\n";
    if (argc == 3) {
      const std::string path = std::string(argv[2]) + "/" + c.name + ".wav";
      if (!generator::write_file("make_clips", path, b.data(), b.size())) return 1;
    }
  }
  cpp += "}  // namespace\n\n";
  for (const Clip& c : clips) {
    cpp += "std::span<const unsigned char> " + std::string(c.name) + "() { return k_" + c.name + "; }\n";
  }
  cpp += "\n}  // namespace vl::audio\n";
  return generator::write_file("make_clips", argv[1], cpp.data(), cpp.size()) ? 0 : 1;
}
