/*
 * Checks how numbers become text, how a counted noun gets its singular or plural, and how doubles
 * are clamped into integer types. Rounding is judged on the exact binary value, with ties going to
 * even. The fast path for zero decimals is compared with std::to_chars over fixed edge values and
 * a large pseudo-random set.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"

namespace {

TEST(FormatFixed, RoundsFromTheExactBinaryValue) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // The sign survives rounding to zero, so -0.4 gives "-0".
  const Case cases[] = {
      {12.0, 0, "12"},
      {0.05, 1, "0.1"},  // 0.05 is slightly above 1/20 in binary
      {0.25, 1, "0.2"},  // an exact tie goes to even
      {0.35, 1, "0.3"},  // 0.35 is slightly below in binary
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-0.4, 0, "-0"},
      {51.5, 5, "51.50000"},
      {-0.1234565, 6, "-0.123456"},
      {1e21, 1, "1000000000000000000000.0"},
      {std::nan(""), 1, "NaN"},
      {-INFINITY, 0, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::format_fixed(c.value, c.decimals), c.text) << c.value;
}

// Whole numbers take a path of their own; it must round as to_chars does,
// ties to even included, over the whole range it covers and at its edges.
TEST(FormatFixed, WholeNumbersAsToCharsGivesThem) {
  auto to_chars_text = [](double v) {
    // Large enough for any double without decimals: the longest has 309 digits and a sign.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 0);
    return std::string(buf.data(), res.ptr);
  };
  // 0.49999999999999994 is the largest double below one half; adding 0.5 and cutting would wrongly
  // give 1. From 2^52 on doubles have no fraction, so 4503599627370495.5 is the last tie there is.
  std::vector<double> values{0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             0.49999999999999994,
                             0.5000000000000001,
                             std::nextafter(0x1p52, 0.0),
                             0x1p52,
                             0x1p52 + 1.0,
                             0x1p53 + 2.0,
                             4503599627370495.5,
                             1e300,
                             -2.5,
                             -0.5,
                             5e-324};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rnd(41);
  for (int k = 0; k < 200000; ++k) {
    // Ties are exact in binary up to 99999.5, and the neighbours on both sides must round away
    // from the tie's own rule.
    const double tie = static_cast<double>(rnd() % 100000) + 0.5;
    values.push_back(tie);
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e9));
    // Shifting by 11 leaves 53 random bits, which scale to a fraction in [0, 1) and then to a
    // value below 100000.
    values.push_back(std::ldexp(static_cast<double>(rnd() >> 11), -53) * 1e5);
    // Drawing the bit pattern spreads the values over the exponents, so tiny numbers are reached
    // as well as large ones.
    values.push_back(std::bit_cast<double>(rnd() % 0x4340000000000000ull));  // up to 2^53
  }
  for (double v : values) ASSERT_EQ(vl::format_fixed(v, 0), to_chars_text(v)) << std::hexfloat << v;
}

TEST(FormatShortest, ReadsBackToTheSameDouble) {
  EXPECT_EQ(vl::format_shortest(0.1), "0.1");
  EXPECT_EQ(vl::format_shortest(51.50735), "51.50735");
  EXPECT_EQ(vl::format_shortest(1e21), "1e+21");
  EXPECT_EQ(vl::format_uint(18446744073709551615ull), "18446744073709551615");
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a long long
  // literal.
  EXPECT_EQ(vl::format_int(-9223372036854775807ll - 1), "-9223372036854775808");
}

TEST(Counted, OnlyANumberThatReadsOneTakesTheSingular) {
  struct Case {
    const char* number;
    const char* text;
  };
  // The choice goes by the text, not the value: "1.0" equals one but takes the plural.
  const Case cases[] = {
      {"1", "1 metre"},    {"-1", "-1 metre"},    {"0", "0 metres"},
      {"11", "11 metres"}, {"1.0", "1.0 metres"}, {"21", "21 metres"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::counted(c.number, "metre", "metres"), c.text) << c.number;
  EXPECT_EQ(vl::counted(std::uint64_t{1}, "page", "pages"), "1 page");
  EXPECT_EQ(vl::counted(std::uint64_t{10}, "page", "pages"), "10 pages");
  // The speed is said as it is rounded, so 1.4 is one kilometre per hour.
  EXPECT_EQ(vl::speed_words(1.4), "1 kilometre per hour");
  EXPECT_EQ(vl::speed_words(0.4), "0 kilometres per hour");
  EXPECT_EQ(vl::speed_words(1.5), "2 kilometres per hour");
}

TEST(SaturatingCast, NaNIsZeroAndOutOfRangeSaturates) {
  EXPECT_EQ(vl::saturating_cast<std::uint32_t>(std::nan("")), 0u);
  EXPECT_EQ(vl::saturating_cast<std::uint32_t>(-5.0), 0u);
  EXPECT_EQ(vl::saturating_cast<std::uint32_t>(1e20), std::numeric_limits<std::uint32_t>::max());
  // This is 2^64, one above the maximum. The maximum itself rounds to 2^64 as a double, so a plain
  // "greater than max" test would let this value through; 2^63 below does the same for int64_t.
  EXPECT_EQ(vl::saturating_cast<std::uint64_t>(1.8446744073709552e19),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(vl::saturating_cast<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(vl::saturating_cast<std::int64_t>(9.2233720368547758e18),
            std::numeric_limits<std::int64_t>::max());
  // Values in range are cut toward zero, not rounded.
  EXPECT_EQ(vl::saturating_cast<std::int32_t>(-7.9), -7);
  EXPECT_EQ(vl::saturating_cast<std::uint8_t>(255.9), 255);
}

}  // namespace
