#include "common/portable_math.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vl::pmath {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi / 2 in three pieces; the first two carry 33 significant bits, so their
// products with a quadrant count below 2^20 are exact.
constexpr double kPio2Part1 = 0x1.921fb54400000p+0;
constexpr double kPio2Part2 = 0x1.0b4611a600000p-34;
constexpr double kPio2Part3 = 0x1.3198a2e037073p-69;
constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio4 = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// atan(k / 8) for k = 0..8 as a sum of two doubles.
constexpr double kAtanHi[9] = {0.0,
                               0x1.fd5ba9aac2f6ep-4,
                               0x1.f5b75f92c80ddp-3,
                               0x1.6f61941e4def1p-2,
                               0x1.dac670561bb4fp-2,
                               0x1.1e00babdefeb4p-1,
                               0x1.4978fa3269ee1p-1,
                               0x1.700a7c5784634p-1,
                               0x1.921fb54442d18p-1};
constexpr double kAtanLo[9] = {0.0,
                               -0x1.cd37686760c17p-59,
                               0x1.8ab6e3cf7afbdp-57,
                               -0x1.c63aae6f6e918p-56,
                               0x1.a2b7f222f65e2p-56,
                               -0x1.928df287a668fp-58,
                               0x1.2419a87f2a458p-56,
                               -0x1.8c34d25aadef6p-56,
                               0x1.1a62633145c07p-55};

// Taylor series on |r| <= pi/4; the first omitted term is below 1e-19.
double sin_kernel(double r) {
  const double z = r * r;
  double p = 1.0 / 355687428096000.0;
  p = p * z - 1.0 / 1307674368000.0;
  p = p * z + 1.0 / 6227020800.0;
  p = p * z - 1.0 / 39916800.0;
  p = p * z + 1.0 / 362880.0;
  p = p * z - 1.0 / 5040.0;
  p = p * z + 1.0 / 120.0;
  p = p * z - 1.0 / 6.0;
  return r + (r * z) * p;
}

double cos_kernel(double r) {
  const double z = r * r;
  double q = -1.0 / 6402373705728000.0;
  q = q * z + 1.0 / 20922789888000.0;
  q = q * z - 1.0 / 87178291200.0;
  q = q * z + 1.0 / 479001600.0;
  q = q * z - 1.0 / 3628800.0;
  q = q * z + 1.0 / 40320.0;
  q = q * z - 1.0 / 720.0;
  q = q * z + 1.0 / 24.0;
  const double hz = 0.5 * z;
  const double v = 1.0 - hz;
  // (1 - v) - hz recovers the rounding error of v.
  return v + (((1.0 - v) - hz) + (z * z) * q);
}

// x = n * pi/2 + r with |r| <= about pi/4; returns n modulo 4.
int reduce(double x, double& r) {
  if (std::fabs(x) <= kPio4) {
    r = x;
    return 0;
  }
  const double n = std::floor(x * kTwoOverPi + 0.5);
  r = ((x - n * kPio2Part1) - n * kPio2Part2) - n * kPio2Part3;
  // n is a whole number; below 2^52 its low bits say the quadrant directly.
  if (std::fabs(n) < 0x1p52) return static_cast<int>(static_cast<std::int64_t>(n) & 3);
  double q = std::fmod(n, 4.0);
  if (q < 0) q += 4.0;
  return static_cast<int>(q);
}

// atan on 0 <= a <= 1.
double atan_unit(double a) {
  const int k = static_cast<int>(a * 8.0 + 0.5);
  const double c = k * 0.125;
  // |u| <= 1/16; for k = 0 the quotient is a itself, without the division.
  const double u = k == 0 ? a : (a - c) / (1.0 + a * c);
  const double u2 = u * u;
  double p = 1.0 / 13.0;
  p = p * u2 - 1.0 / 11.0;
  p = p * u2 + 1.0 / 9.0;
  p = p * u2 - 1.0 / 7.0;
  p = p * u2 + 1.0 / 5.0;
  p = p * u2 - 1.0 / 3.0;
  return kAtanHi[k] + (kAtanLo[k] + (u + (u * u2) * p));
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? x : kNaN;
  if (x == 0.0) return x;  // keeps the sign of zero
  double r = 0.0;
  switch (reduce(x, r)) {
    case 0:
      return sin_kernel(r);
    case 1:
      return cos_kernel(r);
    case 2:
      return -sin_kernel(r);
    default:
      return -cos_kernel(r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? x : kNaN;
  double r = 0.0;
  switch (reduce(x, r)) {
    case 0:
      return cos_kernel(r);
    case 1:
      return -sin_kernel(r);
    case 2:
      return -cos_kernel(r);
    default:
      return sin_kernel(r);
  }
}

double atan(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  double result;
  if (a > 1.0) {
    result = (kPio2Hi - atan_unit(1.0 / a)) + kPio2Lo;
  } else {
    result = atan_unit(a);
  }
  return std::copysign(result, x);
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (y == 0.0) return std::signbit(x) ? std::copysign(kPiHi, y) : y;
  if (x == 0.0) return std::copysign(kPio2Hi, y);
  if (std::isinf(x)) {
    if (std::isinf(y)) return std::copysign(x > 0 ? kPio4 : 3.0 * kPio4, y);
    return x > 0 ? std::copysign(0.0, y) : std::copysign(kPiHi, y);
  }
  if (std::isinf(y)) return std::copysign(kPio2Hi, y);
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  double a = ay > ax ? (kPio2Hi - atan_unit(ax / ay)) + kPio2Lo : atan_unit(ay / ax);
  if (x < 0) a = (kPiHi - a) + kPiLo;
  return std::copysign(a, y);
}

double asin(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) > 1.0) return kNaN;
  return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

}  // namespace vl::pmath
