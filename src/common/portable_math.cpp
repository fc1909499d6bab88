/*
 * Computes trigonometric functions and powers from polynomials, tables and basic arithmetic
 * instead of calling the math library's versions of them. Arguments are first reduced to a small
 * interval: reduce serves sin and cos, atan_unit serves atan and atan2, and log_parts serves pow.
 * Where one double is too coarse, a number is carried as a large part plus a small correction, and
 * the correction is added last. The order of operations and the parentheses are therefore part of
 * the algorithm; regrouping them as ordinary algebra loses the corrections.
 */
#include "common/portable_math.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vl::pmath {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using detail::kLn2Hi;
using detail::kLn2Lo;
using detail::kPio2Part1;
using detail::kPio2Part2;
using detail::kPio2Part3;
using detail::kTwoOverPi;

// The Hi constant is the nearest double and Lo is what that rounding dropped, so subtracting from
// Hi and then adding Lo gives a better result than Hi alone.
constexpr double kPio2Hi = 0x1.921fb54442d18p+0;
constexpr double kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1;
constexpr double kPiLo = 0x1.1a62633145c07p-53;
constexpr double kPio4 = 0x1.921fb54442d18p-1;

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
// Rounding remainders of kAtanHi, index for index; both tables must change together.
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
  // r is added last, so the rounding of the polynomial touches only the small correction.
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
  // Small arguments pass through unchanged, free of reduction error.
  if (std::fabs(x) <= kPio4) {
    r = x;
    return 0;
  }
  // Nearest multiple of pi/2. For x = 2, n is 1 and r about 0.4292, so sin uses cos_kernel(r),
  // about 0.9093.
  const double n = std::floor(x * kTwoOverPi + 0.5);
  // Taking pi/2 away in pieces avoids a single rounded product n * pi/2, whose error would go
  // straight into r.
  r = ((x - n * kPio2Part1) - n * kPio2Part2) - n * kPio2Part3;
  // n is a whole number; below 2^52 its low bits say the quadrant directly.
  if (std::fabs(n) < 0x1p52) return static_cast<int>(static_cast<std::int64_t>(n) & 3);
  // Larger n may not fit std::int64_t, so the remainder is taken in floating point; fmod keeps the
  // sign of n, hence the shift by 4.
  double q = std::fmod(n, 4.0);
  if (q < 0) q += 4.0;
  return static_cast<int>(q);
}

// atan on 0 <= a <= 1.
double atan_unit(double a) {
  // Picks the nearest table point c = k / 8 and leaves only atan(u) to the series. For a = 0.3, k
  // is 2, c is 0.25 and u about 0.0465. The precondition a <= 1 keeps k within the table's 0..8.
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

// a + b = s + e exactly.
void two_sum(double a, double b, double& s, double& e) {
  // e is the rounding error of s. It holds for either order of magnitude of a and b, but a
  // compiler allowed to reassociate would reduce it to zero.
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// a * b = p + e exactly (Dekker's product; no fused multiply-add needed).
void two_prod(double a, double b, double& p, double& e) {
  auto split = [](double v, double& hi, double& lo) {
    // Splits v into halves short enough that their partial products are exact. The multiplication
    // overflows for v near the top of the double range, which leaves hi and lo as NaN.
    const double c = 134217729.0 * v;  // 2^27 + 1
    hi = c - (c - v);
    lo = v - hi;
  };
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// log(x) = hi + lo to about 2^-100 relative, for a positive finite x.
void log_parts(double x, double& hi, double& lo) {
  int k = 0;
  double m = std::frexp(x, &k);  // m in [0.5, 1)
  // Moves m into about 0.707..1.414, centred on 1, so that s stays small and the series converges
  // quickly. For x = 8, frexp gives 0.5 and k = 4, which become 1 and k = 3.
  if (m < 0.7071067811865476) {
    m *= 2.0;
    --k;
  }
  // log(m) = 2 atanh(s) with s = f / (2 + f), |s| < 0.172.
  const double f = m - 1.0;  // exact
  double d, d_lo;
  two_sum(2.0, f, d, d_lo);
  const double s = f / d;
  double sd, sd_lo;
  two_prod(s, d, sd, sd_lo);
  // The part of f / d lost by rounding s, recovered from the exact product s * d.
  const double s_lo = (((f - sd) - sd_lo) - s * d_lo) / d;
  const double z = s * s;
  double t = 1.0 / 23.0;
  t = t * z + 1.0 / 21.0;
  t = t * z + 1.0 / 19.0;
  t = t * z + 1.0 / 17.0;
  t = t * z + 1.0 / 15.0;
  t = t * z + 1.0 / 13.0;
  t = t * z + 1.0 / 11.0;
  t = t * z + 1.0 / 9.0;
  t = t * z + 1.0 / 7.0;
  t = t * z + 1.0 / 5.0;
  t = t * z + 1.0 / 3.0;
  double m_hi, m_lo;
  two_sum(2.0 * s, 2.0 * s_lo + 2.0 * (s * z) * t, m_hi, m_lo);
  const double kd = k;
  double e_hi, e_lo;
  // Adds k * ln 2 to log(m), collecting the rounding errors in e_lo; the last two_sum folds the
  // small terms back into a normalised pair.
  two_sum(kd * kLn2Hi, m_hi, e_hi, e_lo);
  two_sum(e_hi, e_lo + (m_lo + kd * kLn2Lo), hi, lo);
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? x : kNaN;
  if (x == 0.0) return x;  // keeps the sign of zero
  double r = 0.0;
  // With x = n * pi/2 + r, each quarter turn swaps sine and cosine, and half a turn flips the
  // sign.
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
    // atan(a) = pi/2 - atan(1/a) brings the argument into atan_unit's range; an infinite a gives
    // 1/a = 0 and so pi/2.
    result = (kPio2Hi - atan_unit(1.0 / a)) + kPio2Lo;
  } else {
    result = atan_unit(a);
  }
  return std::copysign(result, x);
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  // The signs of zeros count: a negative x, -0.0 included, gives pi with the sign of y, otherwise
  // y itself comes back.
  if (y == 0.0) return std::signbit(x) ? std::copysign(kPiHi, y) : y;
  if (x == 0.0) return std::copysign(kPio2Hi, y);
  // Infinities are settled before the division below, where two of them would give NaN.
  if (std::isinf(x)) {
    if (std::isinf(y)) return std::copysign(x > 0 ? kPio4 : 3.0 * kPio4, y);
    return x > 0 ? std::copysign(0.0, y) : std::copysign(kPiHi, y);
  }
  if (std::isinf(y)) return std::copysign(kPio2Hi, y);
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  // Dividing the smaller magnitude by the larger keeps the quotient in 0..1. For y = 1, x = -1
  // this gives pi/4, which the next step reflects to 3 pi/4.
  double a = ay > ax ? (kPio2Hi - atan_unit(ax / ay)) + kPio2Lo : atan_unit(ay / ax);
  if (x < 0) a = (kPiHi - a) + kPiLo;
  return std::copysign(a, y);
}

double asin(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) > 1.0) return kNaN;
  // The factored form keeps digits that 1 - x * x would lose near |x| = 1.
  return atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double pow(double x, double y) {
  // Must precede the NaN test: a zero exponent or a base of 1 gives 1 even when the other argument
  // is NaN.
  if (y == 0.0 || x == 1.0) return 1.0;
  // A negative base yields NaN even for whole exponents: pow(-2, 2) is NaN.
  if (std::isnan(x) || std::isnan(y) || x < 0.0) return kNaN;
  if (x == 0.0) return y > 0.0 ? 0.0 : kInf;
  if (std::isinf(x)) return y > 0.0 ? kInf : 0.0;
  double l_hi, l_lo;
  log_parts(x, l_hi, l_lo);
  // Only the sign of the logarithm matters here, and it is not zero because x == 1 has already
  // returned. For x = 0.5 and y = -infinity both signs are negative, so the result is infinity.
  if (std::isinf(y)) return (l_hi > 0.0) == (y > 0.0) ? kInf : 0.0;
  // exp(p + e) = exp(p) (1 + e) for the tiny e.
  double p, e;
  two_prod(y, l_hi, p, e);
  e += y * l_lo;
  // These range tests must come before e is used: a y such as 1e308 overflows inside two_prod and
  // makes e NaN, while p alone already decides the result.
  if (p > 709.8) return kInf;
  if (p < -745.2) return 0.0;
  const double ep = exp(p);
  return ep + ep * e;
}

float powf(float x, float y) {
  return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // namespace vl::pmath
