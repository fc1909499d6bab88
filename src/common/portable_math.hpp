#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Elementary functions that give the same bits on every build. The C
// libraries of the Linux and the Windows builds round sin, cos, exp, pow and
// the rest differently in the last bit, and neither distances and bearings
// nor the synthesized cabin sound may depend on the platform, so the core
// computes them here from +, -, *, / and sqrt only (which IEEE 754 rounds the
// same everywhere), plus exact steps such as floor and scaling by 2^k.
//
// Accuracy is within about one unit in the last place for the arguments the
// core uses; sin and cos stay deterministic but lose accuracy beyond
// |x| > 1.6e6 radians. NaN in gives NaN out; infinities follow the usual C
// library results. The float versions work in double and round once at the
// end, so they are nearly always correctly rounded.
//
// pow takes a non-negative base (a negative one gives NaN); it stays within
// two units in the last place while |y * log(x)| is below about 70, and
// within a few up to the ends of the double range.

namespace vl::pmath {

double sin(double x);
double cos(double x);
double atan(double x);
double atan2(double y, double x);
double asin(double x);
double pow(double x, double y);
float powf(float x, float y);

// Inline: the cabin sound calls these many times a frame.
namespace detail {

// pi / 2 in three pieces; the first two carry 33 significant bits, so their
// products with a quadrant count below 2^20 are exact.
inline constexpr double kPio2Part1 = 0x1.921fb54400000p+0;
inline constexpr double kPio2Part2 = 0x1.0b4611a600000p-34;
inline constexpr double kPio2Part3 = 0x1.3198a2e037073p-69;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// ln 2 in two pieces; the first has 32 significant bits, so its product with
// an exponent below 2^11 is exact.
inline constexpr double kLn2Hi = 0x1.62e42feep-1;
inline constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
inline constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// 2^k for a whole k in [-1022, 1023], built exactly from its bits.
inline double two_to(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// 2^(j / 32) for j = 0..31 as a sum of two doubles.
inline constexpr double kExpHi[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
    0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
    0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
    0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
    0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
    0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0};
inline constexpr double kExpLo[32] = {0x0.0p+0,
                                      0x1.d73e2a475b465p-55,
                                      0x1.8a62e4adc610bp-54,
                                      -0x1.6c51039449b3ap-54,
                                      -0x1.19041b9d78a76p-55,
                                      0x1.e016e00a2643cp-54,
                                      0x1.9b07eb6c70573p-54,
                                      0x1.612e8afad1255p-55,
                                      0x1.6f46ad23182e4p-55,
                                      -0x1.63aeabf42eae2p-54,
                                      0x1.ada0911f09ebcp-55,
                                      0x1.89b7a04ef80d0p-59,
                                      0x1.d4397afec42e2p-56,
                                      -0x1.07abe1db13cadp-55,
                                      0x1.6324c054647adp-54,
                                      -0x1.383c17e40b497p-54,
                                      -0x1.bdd3413b26456p-54,
                                      -0x1.16e4786887a99p-55,
                                      -0x1.41577ee04992fp-55,
                                      -0x1.d4c1dd41532d8p-54,
                                      0x1.6e9f156864b27p-54,
                                      -0x1.75fc781b57ebcp-57,
                                      0x1.c7c46b071f2bep-56,
                                      -0x1.d2f6edb8d41e1p-54,
                                      0x1.7a1cd345dcc81p-54,
                                      -0x1.5584f7e54ac3bp-56,
                                      0x1.11065895048ddp-55,
                                      0x1.503cbd1e949dbp-56,
                                      0x1.2ed02d75b3707p-55,
                                      -0x1.1a5cd4f184b5cp-54,
                                      -0x1.e9c23179c2893p-54,
                                      0x1.9d3e12dd8a18bp-54};

// Shorter series for the float versions, their terms paired to shorten the
// chain of dependent operations: on |r| <= pi/4 the first omitted term is
// below 2^-45 of the result, far below a float's last place.
inline double sin_kernel_f(double r) {
  const double z = r * r;
  const double z2 = z * z;
  const double p =
      (-1.0 / 6.0 + z * (1.0 / 120.0)) +
      z2 * ((-1.0 / 5040.0 + z * (1.0 / 362880.0)) + z2 * (-1.0 / 39916800.0 + z * (1.0 / 6227020800.0)));
  return r + (r * z) * p;
}

inline double cos_kernel_f(double r) {
  const double z = r * r;
  const double z2 = z * z;
  const double q =
      (1.0 / 24.0 - z * (1.0 / 720.0)) +
      z2 * ((1.0 / 40320.0 - z * (1.0 / 3628800.0)) + z2 * (1.0 / 479001600.0 - z * (1.0 / 87178291200.0)));
  return 1.0 + z * (q * z - 0.5);
}

// exp(x) for the float versions, |x| < 104: the series stops three terms
// earlier, still below 2^-42 of the result.
inline double exp_f(double x) {
  const double t = x * kInvLn2;
  const int n = static_cast<int>(t < 0.0 ? t - 0.5 : t + 0.5);
  const double k = n;
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double a0 = 0.5 + r * (1.0 / 6.0);
  const double a1 = 1.0 / 24.0 + r * (1.0 / 120.0);
  const double a2 = 1.0 / 720.0 + r * (1.0 / 5040.0);
  const double a3 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
  const double a4 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
  const double p = (a0 + r2 * a1) + r4 * ((a2 + r2 * a3) + r4 * a4);
  return (1.0 + (r + r2 * p)) * two_to(n);
}

// A float angle below 2^17 in magnitude as q pi/2 + r, q modulo 4; false for
// larger ones, infinities and NaN, which take the double path.
inline bool reduce_f(float x, double& r, int& q) {
  if (!(std::fabs(x) < 0x1p17f)) return false;
  const double d = x;
  const double t = d * kTwoOverPi;
  const int n = static_cast<int>(t < 0.0 ? t - 0.5 : t + 0.5);
  const double k = n;
  r = ((d - k * kPio2Part1) - k * kPio2Part2) - k * kPio2Part3;
  q = n & 3;
  return true;
}

}  // namespace detail

inline double exp(double x) {
  using namespace detail;
  if (std::isnan(x)) return x;
  if (x > 709.782712893384) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  // x = (32 m + j) ln 2 / 32 + r with |r| <= about ln 2 / 64; the product of
  // n = 32 m + j and the first piece of ln 2 / 32 is exact.
  const double t = x * (32.0 * kInvLn2);
  const int n = static_cast<int>(t < 0.0 ? t - 0.5 : t + 0.5);
  const int j = n & 31;
  const int m = (n - j) / 32;
  const double k = n;
  const double r = (x - k * (kLn2Hi / 32.0)) - k * (kLn2Lo / 32.0);
  // Taylor series; the first omitted term is below 2^-58 of the result.
  const double r2 = r * r;
  const double p =
      r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0)));
  const double y = kExpHi[j] + (kExpLo[j] + kExpHi[j] * p);
  // Scaled in two exact steps at the ends of the range; only the last rounds.
  if (m > 1023) return y * two_to(m - 1) * 2.0;
  if (m < -1021) return y * two_to(m + 1000) * 0x1p-1000;
  return y * two_to(m);
}

inline float sinf(float x) {
  double r = 0.0;
  int q = 0;
  if (!detail::reduce_f(x, r, q)) return static_cast<float>(sin(static_cast<double>(x)));
  switch (q) {
    case 0:
      return static_cast<float>(detail::sin_kernel_f(r));
    case 1:
      return static_cast<float>(detail::cos_kernel_f(r));
    case 2:
      return static_cast<float>(-detail::sin_kernel_f(r));
    default:
      return static_cast<float>(-detail::cos_kernel_f(r));
  }
}

inline float cosf(float x) {
  double r = 0.0;
  int q = 0;
  if (!detail::reduce_f(x, r, q)) return static_cast<float>(cos(static_cast<double>(x)));
  switch (q) {
    case 0:
      return static_cast<float>(detail::cos_kernel_f(r));
    case 1:
      return static_cast<float>(-detail::sin_kernel_f(r));
    case 2:
      return static_cast<float>(-detail::cos_kernel_f(r));
    default:
      return static_cast<float>(detail::sin_kernel_f(r));
  }
}

inline float expf(float x) {
  if (!(std::fabs(x) < 104.0f)) return static_cast<float>(exp(static_cast<double>(x)));
  return static_cast<float>(detail::exp_f(x));
}

inline float tanhf(float x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(static_cast<double>(x));
  double t;
  if (a < 0x1p-8) {
    // Series: exp would cancel here; the first omitted term is below 2^-60 a.
    const double z = a * a;
    t = a + a * z * (-1.0 / 3.0 + z * (2.0 / 15.0 - z * (17.0 / 315.0)));
  } else if (a > 20.0) {
    t = 1.0;
  } else {
    const double e = detail::exp_f(2.0 * a);
    t = (e - 1.0) / (e + 1.0);
  }
  return std::copysign(static_cast<float>(t), x);
}

}  // namespace vl::pmath
