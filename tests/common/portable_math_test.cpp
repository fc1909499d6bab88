#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/portable_math.hpp"

namespace {

std::int64_t ulps_apart(double a, double b) {
  auto key = [](double d) {
    const auto i = std::bit_cast<std::int64_t>(d);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
  };
  const std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// glibc is the reference: it stays within one ulp, while the Windows C library
// strays by a hundred (the reason this code exists).
TEST(PortableMath, StaysWithinAFewUlpsOfTheCLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C library is no reference";
#endif
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> angle(-20.0, 20.0), unit(-1.0, 1.0), small(-1e-3, 1e-3);
  std::int64_t worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 4 == 0 ? small(rng) : angle(rng);
    const double y = angle(rng);
    const double u = unit(rng);
    worst = std::max(
        {worst, ulps_apart(vl::pmath::sin(x), std::sin(x)), ulps_apart(vl::pmath::cos(x), std::cos(x)),
         ulps_apart(vl::pmath::atan(x), std::atan(x)), ulps_apart(vl::pmath::atan2(x, y), std::atan2(x, y)),
         ulps_apart(vl::pmath::asin(u), std::asin(u))});
  }
  EXPECT_LE(worst, 4);
}

TEST(PortableMath, SpecialValuesFollowTheCLibrary) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double pi = 3.141592653589793;
  struct Case {
    const char* what;
    double got;
    double want;
  };
  const Case cases[] = {
      {"sin 0", vl::pmath::sin(0.0), 0.0},
      {"cos 0", vl::pmath::cos(0.0), 1.0},
      {"asin 1", vl::pmath::asin(1.0), pi / 2},
      {"asin -1", vl::pmath::asin(-1.0), -pi / 2},
      {"asin 0", vl::pmath::asin(0.0), 0.0},
      {"atan2 +0, -1", vl::pmath::atan2(0.0, -1.0), pi},
      {"atan2 -0, -1", vl::pmath::atan2(-0.0, -1.0), -pi},
      {"atan2 1, 0", vl::pmath::atan2(1.0, 0.0), pi / 2},
      {"atan2 -1, -1", vl::pmath::atan2(-1.0, -1.0), -3 * pi / 4},
      {"atan inf", vl::pmath::atan(inf), pi / 2},
      {"atan2 1, inf", vl::pmath::atan2(1.0, inf), 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::signbit(vl::pmath::sin(-0.0)));
  EXPECT_TRUE(std::signbit(vl::pmath::atan2(-0.0, 1.0)));
  for (double v : {vl::pmath::sin(nan), vl::pmath::cos(inf), vl::pmath::sin(-inf), vl::pmath::asin(1.0000001),
                   vl::pmath::asin(nan), vl::pmath::atan2(nan, 1.0), vl::pmath::atan(nan)}) {
    EXPECT_TRUE(std::isnan(v));
  }
}

}  // namespace
