/*
 * Turns numbers into text in stack buffers and joins such text with a singular or plural unit. The
 * floating-point formatters first divert NaN and the infinities to fixed words, and the coordinate
 * form then edits the finished fixed-point text. The phrase builders run on that same output, so
 * the unit is chosen from the digits shown, not from the raw value. Nothing is kept between calls.
 */
#include "common/format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/counted.hpp"

namespace vl {

namespace {

std::string non_finite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite(value);
  // Whole metres of every distance in a list: below 2^52 the fraction is
  // exact, so rounding it half to even here is what to_chars does, faster.
  if (decimals == 0 && !std::signbit(value) && value < 0x1p52) {
    // The cast drops the fraction: 2.5 gives 2 and stays "2" because 2 is even, while 3.5 gives 3
    // and goes up to "4". Negative values and -0.0 take the slower path, which keeps their sign.
    auto whole = static_cast<std::uint64_t>(value);
    const double fraction = value - static_cast<double>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) ++whole;
    return format_uint(whole);
  }
  // 309 integer digits at most, plus sign, point and decimals.
  std::array<char, 400> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  return std::string(buf.data(), res.ptr);
}

std::string format_coordinate(double value, int decimals) {
  std::string text = format_fixed(value, decimals);
  // With 6 decimals, -0.0000004 becomes "-0.000000"; only zeros and the point follow the sign, so
  // it goes. "-0.000001" and "-inf" contain another character and keep it.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
  return text;
}

std::string format_shortest(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

std::string format_int(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters.
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

std::string format_uint(std::uint64_t value) {
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), res.ptr);
}

std::string counted(std::string_view number, std::string_view one, std::string_view many) {
  std::string text(number);
  text += ' ';
  // Compares the text, so "1.0" and "0" take the plural.
  text += number == "1" || number == "-1" ? one : many;
  return text;
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return counted(format_uint(n), one, many);
}

// Rounding comes before the choice of unit: 1.4 is spoken as "1 kilometre per hour".
std::string speed_words(double kmh) {
  return counted(format_fixed(kmh, 0), "kilometre per hour", "kilometres per hour");
}

}  // namespace vl
