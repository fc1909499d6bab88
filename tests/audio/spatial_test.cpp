#include "audio/spatial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/signals.hpp"

namespace vl::audio {
namespace {

constexpr Vec3 kLeft{-0.2f, 0.0f, 0.0f}, kRight{0.2f, 0.0f, 0.0f};

Vec3 toward(double degrees) {
  const double a = degrees * testing::kPi / 180.0;
  return {static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a))};
}

// A tone heard from `degrees` at `rate`, after the renderer has settled,
// as the energy in each ear; the emitter is moved once on the way when
// `sweep` is set.
std::vector<float> hear(std::uint32_t rate, double hz, double degrees, bool sweep = false) {
  SpatialRenderer r(toward(degrees), kLeft, kRight, rate);
  std::vector<float> in(rate / 5), out(2 * in.size());
  for (std::size_t n = 0; n < in.size(); ++n)
    in[n] = static_cast<float>(0.5 * std::sin(2.0 * testing::kPi * hz * static_cast<double>(n) / rate));
  std::size_t done = 0;
  for (std::size_t block : {100u, 256u, 7u, 480u, 1000u}) {
    if (sweep && done > 0) r.aim(toward(degrees + static_cast<double>(done) / 20.0));
    r.render(in.data() + done, out.data() + 2 * done, block);
    done += block;
  }
  r.render(in.data() + done, out.data() + 2 * done, in.size() - done);
  return out;
}

double ear_energy(const std::vector<float>& stereo, int ear) {
  double e = 0.0;
  for (std::size_t i = stereo.size() / 2 + static_cast<std::size_t>(ear); i < stereo.size(); i += 2)
    e += double{stereo[i]} * stereo[i];
  return e;
}

// The processor's wide vectors, where there are some, give the very bits of
// the narrow ones that every processor has.
TEST(Spatial, WideAndNarrowVectorsRenderTheSameBits) {
  if (vector_width() == 4) GTEST_SKIP() << "this processor has no wide vectors";
  widest_vectors_allowed = 4;
  const std::vector<float> narrow = hear(48000, 3000.0, 40.0, true);
  for (int width = 8; width <= vector_width(); width *= 2) {
    widest_vectors_allowed = width;
    EXPECT_EQ(hear(48000, 3000.0, 40.0, true), narrow) << width << " floats wide";
  }
  widest_vectors_allowed = 16;
}

// The head sounds the same at every device rate: the embedded sets and one
// converted from them give the same shadow at the side and the same colour
// ahead against behind, within a decibel or so.
TEST(Spatial, EveryRateHearsTheSameHead) {
  auto db = [](double a, double b) { return 10.0 * std::log10(a / b); };
  struct Heard {
    double side, front_back;
  };
  auto heard = [&](std::uint32_t rate) {
    const std::vector<float> side = hear(rate, 5000.0, 90.0);
    const std::vector<float> ahead = hear(rate, 4000.0, 0.0), behind = hear(rate, 4000.0, 180.0);
    return Heard{db(ear_energy(side, 1), ear_energy(side, 0)),
                 db(ear_energy(ahead, 0), ear_energy(behind, 0))};
  };
  const Heard reference = heard(48000);
  EXPECT_GT(reference.side, 10.0);
  EXPECT_GT(reference.front_back, 6.0);
  for (std::uint32_t rate : {44100u, 32000u, 96000u}) {
    const Heard h = heard(rate);
    EXPECT_NEAR(h.side, reference.side, 1.5) << rate;
    EXPECT_NEAR(h.front_back, reference.front_back, 1.5) << rate;
  }
}

}  // namespace
}  // namespace vl::audio
