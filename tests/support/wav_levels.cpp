// Levels of a WAV recording, for the sound scenarios under Wine:
//
//   wav-levels FILE                   "seconds S": the length recorded so far
//   wav-levels FILE FROM TO           "left L right R": RMS of each channel
//                                     between FROM and TO seconds
//   wav-levels --profile STEP FILE    one "T L R" line per STEP seconds
//
// Reads 16-, 24- and 32-bit PCM and 32-bit float, of a file still being
// written too: a data size that runs past the end (or is not filled in yet)
// means "to the end of the file". ALSA's file device labels float samples as
// 32-bit PCM, so 32-bit data that reads as floats within -1..1 throughout is
// taken as float.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Recording {
  std::uint32_t rate = 0, channels = 0, bits = 0;
  bool is_float = false;
  std::vector<unsigned char> data;
};

std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool looks_like_float(const std::vector<unsigned char>& data) {
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    float f;
    std::memcpy(&f, data.data() + i, 4);
    if (!(std::fabs(f) <= 1.0f)) return false;
  }
  return true;
}

bool load(const char* path, Recording& r) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::size_t size = u32(b.data() + at + 4);
    const unsigned char* body = b.data() + at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && at + 8 + 16 <= b.size()) {
      std::uint16_t format = u16(body);
      if (format == 0xFFFE && size >= 40 && at + 8 + 40 <= b.size()) format = u16(body + 24);
      r.channels = u16(body + 2);
      r.rate = u32(body + 4);
      r.bits = u16(body + 14);
      r.is_float = format == 3;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      const std::size_t room = b.size() - at - 8;
      r.data.assign(body, body + (size == 0 || size > room ? room : size));
      if (r.bits == 32 && !r.is_float) r.is_float = looks_like_float(r.data);
      return r.rate > 0 && r.channels > 0 && (r.bits == 16 || r.bits == 24 || r.bits == 32);
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

double sample(const Recording& r, std::size_t frame, std::uint32_t c) {
  const std::size_t width = r.bits / 8;
  const unsigned char* p = r.data.data() + (frame * r.channels + c) * width;
  if (r.is_float) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  if (width == 2) return static_cast<std::int16_t>(u16(p)) / 32768.0;
  if (width == 3) {
    std::int32_t v = p[0] | p[1] << 8 | p[2] << 16;
    if (v >= 0x800000) v -= 0x1000000;
    return v / 8388608.0;
  }
  return static_cast<std::int32_t>(u32(p)) / 2147483648.0;
}

std::size_t frames(const Recording& r) { return r.data.size() / (r.channels * (r.bits / 8)); }

void levels(const Recording& r, double from, double to, double& left, double& right) {
  const std::size_t n = frames(r);
  std::size_t a = static_cast<std::size_t>(std::fmax(0.0, from) * r.rate);
  std::size_t b = static_cast<std::size_t>(std::fmax(0.0, to) * r.rate);
  if (b > n) b = n;
  double l = 0.0, rr = 0.0;
  for (std::size_t f = a; f < b; ++f) {
    const double x = sample(r, f, 0), y = sample(r, f, r.channels > 1 ? 1 : 0);
    l += x * x;
    rr += y * y;
  }
  const double count = b > a ? static_cast<double>(b - a) : 1.0;
  left = std::sqrt(l / count);
  right = std::sqrt(rr / count);
}

}  // namespace

int main(int argc, char** argv) {
  Recording r;
  if (argc == 4 && std::string(argv[1]) == "--profile") {
    if (!load(argv[3], r)) return 1;
    const double step = std::stod(argv[2]);
    const double length = static_cast<double>(frames(r)) / r.rate;
    for (double t = 0.0; t < length && step > 0.0; t += step) {
      double left = 0.0, right = 0.0;
      levels(r, t, t + step, left, right);
      std::printf("%.2f %.5f %.5f\n", t, left, right);
    }
    return 0;
  }
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: wav-levels FILE [FROM TO] | wav-levels --profile STEP FILE\n");
    return 2;
  }
  if (!load(argv[1], r)) {
    std::fprintf(stderr, "wav-levels: %s is not a WAV recording\n", argv[1]);
    return 1;
  }
  if (argc == 2) {
    std::printf("seconds %.3f\n", static_cast<double>(frames(r)) / r.rate);
    return 0;
  }
  double left = 0.0, right = 0.0;
  levels(r, std::stod(argv[2]), std::stod(argv[3]), left, right);
  std::printf("left %.6f right %.6f\n", left, right);
  return 0;
}
