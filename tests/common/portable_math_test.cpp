/*
 * Measures the vl::pmath functions against the C library by counting the steps between
 * neighbouring doubles or floats that separate two results. The two ulps_apart overloads do the
 * counting; the sweeps feed them random arguments from fixed seeds and keep the worst distance. A
 * last test checks zeros, infinities, NaN and the ends of the ranges by exact value. The sweeps
 * skip on Windows, while the special values are checked there as well.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include "common/portable_math.hpp"

namespace {

// Turns the bits into an integer that rises with the value, so a difference of keys is a number of
// steps between neighbouring doubles. The bits of negative doubles rise as the value falls, so
// they are mirrored: -0.0 gives 0 like 0.0, and the negative double nearest to zero gives -1, one
// step below.
std::int64_t ulps_apart(double a, double b) {
  auto key = [](double d) {
    const auto i = std::bit_cast<std::int64_t>(d);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
  };
  const std::int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

// Floats need their own overload: widened to double, two neighbouring normal floats would lie 2^29
// steps apart. The 32-bit keys are held in 64 bits, so their difference cannot overflow.
std::int64_t ulps_apart(float a, float b) {
  auto key = [](float f) {
    const std::int64_t i = std::bit_cast<std::int32_t>(f);
    return i < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - i : i;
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
  // Every fourth x lies within a thousandth of zero, where the sine is tiny and an ulp is tiny
  // with it; unit covers the domain of asin.
  std::uniform_real_distribution<double> angle(-20.0, 20.0), unit(-1.0, 1.0), small(-1e-3, 1e-3);
  std::int64_t worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = i % 4 == 0 ? small(rng) : angle(rng);
    const double y = angle(rng);
    const double u = unit(rng);
    // One worst value covers all five functions, so a failure tells the distance but not which
    // function caused it.
    worst = std::max(
        {worst, ulps_apart(vl::pmath::sin(x), std::sin(x)), ulps_apart(vl::pmath::cos(x), std::cos(x)),
         ulps_apart(vl::pmath::atan(x), std::atan(x)), ulps_apart(vl::pmath::atan2(x, y), std::atan2(x, y)),
         ulps_apart(vl::pmath::asin(u), std::asin(u))});
  }
  EXPECT_LE(worst, 4);
}

// The exponential family and the float versions over the ranges the cabin
// sound and the drive use and somewhat beyond, each against glibc.
TEST(PortableMath, ExpPowTanhAndTheFloatVersionsStayWithinAFewUlps) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows C library is no reference";
#endif
  struct Sweep {
    const char* what;
    double lo, hi;
    // A plain function pointer, so the lambdas below can capture nothing. The first argument comes
    // from lo to hi, the second from 0 to 1000, and each lambda ignores the second or scales it.
    std::int64_t (*error)(double a, double b);
    std::int64_t limit;
  };
  // The first sweep covers nearly the whole range where exp is neither zero nor infinite: a double
  // overflows past about 709.8.
  const Sweep sweeps[] = {
      {"exp", -745.0, 709.0, [](double a, double) { return ulps_apart(vl::pmath::exp(a), std::exp(a)); }, 2},
      {"exp near 0", -1e-6, 1e-6, [](double a, double) { return ulps_apart(vl::pmath::exp(a), std::exp(a)); },
       1},
      {"pow", 0.0, 1.0, [](double a, double) { return ulps_apart(vl::pmath::pow(a, 0.7), std::pow(a, 0.7)); },
       2},
      {"pow wide", 1e-3, 1e3,
       [](double a, double b) {
         // Maps b to an exponent from -10 to 10: 0 gives -10, 750 gives 5.
         const double y = (b - 500.0) / 50.0;
         return ulps_apart(vl::pmath::pow(a, y), std::pow(a, y));
       },
       2},
      {"sinf", -40.0, 40.0,
       [](double a, double) { return ulps_apart(vl::pmath::sinf(float(a)), std::sin(float(a))); }, 1},
      {"cosf", -40.0, 40.0,
       [](double a, double) { return ulps_apart(vl::pmath::cosf(float(a)), std::cos(float(a))); }, 1},
      {"expf", -104.0, 88.0,
       [](double a, double) { return ulps_apart(vl::pmath::expf(float(a)), std::exp(float(a))); }, 1},
      {"powf", 0.0, 12.0,
       [](double a, double b) {
         const float y = float(0.5 + b / 2000.0);
         return ulps_apart(vl::pmath::powf(float(a), y), std::pow(float(a), y));
       },
       1},
      {"tanhf", -12.0, 12.0,
       [](double a, double) { return ulps_apart(vl::pmath::tanhf(float(a)), std::tanh(float(a))); }, 2},
      {"tanhf near 0", -0.02, 0.02,
       [](double a, double) { return ulps_apart(vl::pmath::tanhf(float(a)), std::tanh(float(a))); }, 2},
  };
  // One generator serves the sweeps in turn, so adding or moving a sweep changes the arguments the
  // later ones get.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> second(0.0, 1000.0);
  for (const Sweep& sweep : sweeps) {
    std::uniform_real_distribution<double> first(sweep.lo, sweep.hi);
    std::int64_t worst = 0;
    for (int i = 0; i < 100000; ++i) worst = std::max(worst, sweep.error(first(rng), second(rng)));
    EXPECT_LE(worst, sweep.limit) << sweep.what;
    std::printf("%s: worst %lld ulp\n", sweep.what, static_cast<long long>(worst));
  }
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
  // Equality cannot tell -0.0 from 0.0 and is false for NaN, so signs of zeros and NaN results are
  // checked apart from the tables.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::signbit(vl::pmath::sin(-0.0)));
  EXPECT_TRUE(std::signbit(vl::pmath::atan2(-0.0, 1.0)));
  for (double v : {vl::pmath::sin(nan), vl::pmath::cos(inf), vl::pmath::sin(-inf), vl::pmath::asin(1.0000001),
                   vl::pmath::asin(nan), vl::pmath::atan2(nan, 1.0), vl::pmath::atan(nan)}) {
    EXPECT_TRUE(std::isnan(v));
  }
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  for (float v : {vl::pmath::sinf(nanf), vl::pmath::cosf(nanf), vl::pmath::expf(nanf), vl::pmath::tanhf(nanf),
                  vl::pmath::powf(nanf, 0.8f), vl::pmath::powf(0.5f, nanf), vl::pmath::powf(-1.0f, 0.5f)}) {
    EXPECT_TRUE(std::isnan(v));
  }
  EXPECT_TRUE(std::isnan(vl::pmath::exp(nan)));
  EXPECT_TRUE(std::isnan(vl::pmath::pow(nan, 0.7)));
  // e^710 is past the largest double and e^-746 below half the smallest, so they end as infinity
  // and 0, while e^-745 is still a subnormal number. tanh at 30 differs from 1 by about 2e-26, far
  // less than a float can show.
  const Case exps[] = {
      {"exp 0", vl::pmath::exp(0.0), 1.0},
      {"exp -inf", vl::pmath::exp(-inf), 0.0},
      {"exp inf", vl::pmath::exp(inf), inf},
      {"exp 710", vl::pmath::exp(710.0), inf},
      {"exp -746", vl::pmath::exp(-746.0), 0.0},
      {"exp -745", vl::pmath::exp(-745.0), std::exp(-745.0)},
      {"pow 0, 0.7", vl::pmath::pow(0.0, 0.7), 0.0},
      {"pow 1, 0.7", vl::pmath::pow(1.0, 0.7), 1.0},
      {"pow 4, 0.5", vl::pmath::pow(4.0, 0.5), 2.0},
      {"pow 2, 10", vl::pmath::pow(2.0, 10.0), 1024.0},
      {"pow x, 0", vl::pmath::pow(0.3, 0.0), 1.0},
      {"tanhf 30", vl::pmath::tanhf(30.0f), 1.0},
      {"tanhf -inf", vl::pmath::tanhf(-std::numeric_limits<float>::infinity()), -1.0},
      {"tanhf 0", vl::pmath::tanhf(0.0f), 0.0},
      {"powf 0, 0.8", vl::pmath::powf(0.0f, 0.8f), 0.0},
  };
  for (const Case& c : exps) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::signbit(vl::pmath::tanhf(-0.0f)));
}

}  // namespace
