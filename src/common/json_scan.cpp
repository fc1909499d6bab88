// The scalars of a JSON text: literals, strings and numbers, scanned and read.

#include <charconv>
#include <cstring>
#include <string>

#include "common/failure_text.hpp"
#include "common/json_scan.hpp"
#include "common/json_writer.hpp"

namespace vl::json {

using detail::is_digit;
using detail::is_ws;

namespace {

// Bytes of a string that need no attention: printable ASCII but `"` and `\`.
struct PlainTable {
  // Bytes from 0x80 up stay false, which sends them to the UTF-8 check in scan_string. 0x7F counts
  // as plain, since only control characters below 0x20 are refused.
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

// Eight bytes at once: true when one of them is `"`, `\`, below 0x20 or
// non-ASCII (may also be true for a later byte; the caller then goes bytewise).
inline bool word_needs_attention(const char* p) {
  // The caller must guarantee eight readable bytes at p. memcpy allows any alignment.
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  // The XOR turns each byte equal to the quote into zero. Subtracting one from a zero byte sets
  // its high bit, and ~x discards bytes whose high bit was set beforehand.
  std::uint64_t quote = has_zero(v ^ (ones * '"'));
  std::uint64_t backslash = has_zero(v ^ (ones * '\\'));
  // A byte below 0x20 gains its high bit by the subtraction: 0x1F becomes 0xFF, while 0x20 becomes
  // 0x00. Bytes with the high bit already set are left to the last term of the return.
  std::uint64_t control = (v - ones * 0x20) & ~v & highs;
  return (quote | backslash | control | (v & highs)) != 0;
}

// Length of the valid UTF-8 sequence at p (lead byte >= 0x80), or 0.
std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  std::size_t n;
  // These bounds apply to the second byte only. The narrower ones below refuse overlong forms
  // (after E0 and F0), encoded surrogates (after ED) and code points above U+10FFFF (after F4);
  // C0, C1 and F5 upwards are refused as lead bytes.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before any look at p[1], as a sequence may be cut off by the end of the text.
  if (static_cast<std::size_t>(end - p) < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return n;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects a code point that is not a surrogate; scan_string has paired or refused those. U+20AC,
// for example, takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Powers of ten that doubles hold exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

std::string shortest_text(double d) {
  std::string s;
  Writer(s).number(d);
  return s;
}

}  // namespace

bool Reader::scan_literal(std::string_view word) {
  std::size_t n = 0;
  while (n < word.size() && pos_ + n < text_.size() && text_[pos_ + n] == word[n]) ++n;
  // Tested before the end of the text, so that a complete word in last place succeeds. What
  // follows the word is not looked at here: "nullx" passes and leaves the x unread.
  if (n == word.size()) {
    pos_ += n;
    return true;
  }
  if (pos_ + n == text_.size()) return fail_at(pos_ + n, "EOF while parsing a value");
  // The mismatching byte counts as read: for "nulx" n is 3 and the failure stands 4 bytes after
  // the start.
  return fail_at(pos_ + n + 1, "expected value");
}

bool Reader::scan_string(std::string& out) {
  // pos_ is at the opening quote.
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + pos_ + 1;
  // out is filled as the scan proceeds, so after a failure it holds the part decoded so far.
  out.clear();
  for (;;) {
    // Plain bytes are gathered into a run and appended in one go. The eight-byte steps may stop
    // short of the special byte; the bytewise loop then walks up to it exactly.
    const char* run = p;
    while (end - p >= 8 && !word_needs_attention(p)) p += 8;
    while (p < end && kPlain.plain[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) {
      pos_ = text_.size();
      return fail_here("EOF while parsing a string");
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      pos_ = static_cast<std::size_t>(p - begin) + 1;
      return true;
    }
    if (c == '\\') {
      if (end - p < 2) {
        pos_ = text_.size();
        return fail_here("EOF while parsing a string");
      }
      char e = p[1];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          auto read_hex4 = [&](const char* q, std::uint32_t& cp) -> bool {
            cp = 0;
            for (int i = 0; i < 4; ++i) {
              if (q + i >= end) {
                pos_ = text_.size();
                return fail_here("EOF while parsing a string");
              }
              int h = hex_value(q[i]);
              if (h < 0) return fail_at(static_cast<std::size_t>(q + i - begin) + 1, "invalid escape");
              cp = cp * 16 + static_cast<std::uint32_t>(h);
            }
            return true;
          };
          std::uint32_t cp;
          if (!read_hex4(p + 2, cp)) return false;
          // Past the backslash, the u and four digits, all known to be inside the text once
          // read_hex4 has succeeded.
          const char* after = p + 6;
          if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail_at(static_cast<std::size_t>(after - begin), "lone surrogate in \\u escape");
          }
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end - after < 2 || after[0] != '\\' || after[1] != 'u') {
              return fail_at(static_cast<std::size_t>(after - begin), "lone surrogate in \\u escape");
            }
            std::uint32_t lo;
            if (!read_hex4(after + 2, lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) {
              return fail_at(static_cast<std::size_t>(after - begin) + 6, "lone surrogate in \\u escape");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            after += 6;
          }
          append_utf8(out, cp);
          p = after;
          // p is already past the whole escape, so the two-byte step after the switch must be
          // skipped.
          continue;
        }
        default:
          return fail_at(static_cast<std::size_t>(p - begin) + 2, "invalid escape");
      }
      p += 2;
      continue;
    }
    // Plain bytes, quotes and backslashes are dealt with by now, so c is either a control
    // character or at least 0x80, as utf8_sequence requires.
    if (c < 0x20) {
      return fail_at(static_cast<std::size_t>(p - begin) + 1,
                     "control character (\\u0000-\\u001F) found while parsing a string");
    }
    std::size_t n =
        utf8_sequence(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
    if (n == 0) return fail_at(static_cast<std::size_t>(p - begin) + 1, "invalid UTF-8 in string");
    out.append(p, n);
    p += n;
  }
}

// Expects pos_ at a minus sign or a digit, as the first byte is read without a bounds check. An
// integer that fits comes back with only its sign and mantissa, and callers must not use value for
// it; every other accepted number has value set.
bool Reader::scan_number(Number& n) {
  const std::size_t size = text_.size();
  std::size_t i = pos_;
  n = Number{};
  n.begin = i;
  if (text_[i] == '-') {
    n.negative = true;
    ++i;
  }
  auto bad = [&](std::size_t at) {
    if (at >= size) return fail_at(size, "EOF while parsing a value");
    return fail_at(at + 1, "invalid number");
  };
  if (i >= size || !is_digit(text_[i])) return bad(i);
  int digits = 0;      // significant digits taken into the mantissa
  int dropped = 0;     // integer digits beyond the mantissa
  int int_digits = 0;  // integer digits after leading zeros
  if (text_[i] == '0') {
    ++i;
    // A leading zero must stand alone in the integer part, so "01" fails at the 1.
    if (i < size && is_digit(text_[i])) return bad(i);
  } else {
    while (i < size && is_digit(text_[i])) {
      unsigned d = static_cast<unsigned>(text_[i] - '0');
      // Tests whether mantissa * 10 + d would overflow without computing it. With mantissa
      // 1844674407370955161 a 5 still fits, giving UINT64_MAX, and a 6 does not. Once fits is
      // false the mantissa no longer gives the number's value.
      if (n.mantissa > (UINT64_MAX - d) / 10) {
        n.fits = false;
        ++dropped;
      } else {
        n.mantissa = n.mantissa * 10 + d;
        ++digits;
      }
      ++int_digits;
      ++i;
    }
  }
  int frac_digits = 0;
  int leading_frac_zeros = 0;
  if (i < size && text_[i] == '.') {
    n.integer = false;
    ++i;
    if (i >= size || !is_digit(text_[i])) return bad(i);
    while (i < size && is_digit(text_[i])) {
      unsigned d = static_cast<unsigned>(text_[i] - '0');
      if (n.fits && n.mantissa <= (UINT64_MAX - d) / 10) {
        n.mantissa = n.mantissa * 10 + d;
        ++frac_digits;
        // Counts the zeros before the first nonzero digit of a number such as 0.0012 (two here);
        // the magnitude estimate below needs them.
        if (n.mantissa == 0) ++leading_frac_zeros;
      } else {
        n.fits = false;
      }
      ++i;
    }
  }
  long long exp10 = 0;
  if (i < size && (text_[i] == 'e' || text_[i] == 'E')) {
    n.integer = false;
    ++i;
    bool exp_negative = false;
    if (i < size && (text_[i] == '+' || text_[i] == '-')) {
      exp_negative = text_[i] == '-';
      ++i;
    }
    if (i >= size || !is_digit(text_[i])) return bad(i);
    while (i < size && is_digit(text_[i])) {
      // Stops growing at 999999999 at most, so a long exponent cannot overflow; its remaining
      // digits are still consumed.
      if (exp10 < 100000000) exp10 = exp10 * 10 + (text_[i] - '0');
      ++i;
    }
    if (exp_negative) exp10 = -exp10;
  }
  n.end = i;
  pos_ = i;
  (void)digits;
  if (n.integer && n.fits && !(n.negative && n.mantissa == 0)) return true;
  if (n.integer && n.negative && n.mantissa == 0) {
    // An integer mantissa cannot carry the sign of zero, so "-0" is passed on as a double.
    n.value = -0.0;
    return true;
  }
  // Exact when the mantissa and the power of ten are both exact doubles.
  long long e = exp10 + dropped - frac_digits;
  // For 1.25 the mantissa is 125 and e is -2, giving 125 / 100. With both operands exact, the
  // single operation rounds once and the result is correctly rounded. The limits on e also keep
  // the index inside kPow10.
  if (n.fits && n.mantissa <= (std::uint64_t{1} << 53) && e >= -22 && e <= 22) {
    double m = static_cast<double>(n.mantissa);
    // Negative powers divide because 0.01 and its like are not exact doubles.
    n.value = e < 0 ? m / kPow10[-e] : m * kPow10[e];
    if (n.negative) n.value = -n.value;
    return true;
  }
  double v = 0.0;
  auto res = std::from_chars(text_.data() + n.begin, text_.data() + n.end, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow by the decimal magnitude.
    long long magnitude = exp10 + (int_digits > 0 ? int_digits : -leading_frac_zeros);
    // "1e400" has magnitude 401 and fails; "0.001e-400" has -402 and becomes zero, keeping its
    // sign.
    if (magnitude > 0) return fail_at(n.end, "number out of range");
    v = n.negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc() || res.ptr != text_.data() + n.end) {
    return fail_at(n.end, "invalid number");
  }
  n.value = v;
  return true;
}

// Returns false on every path. Scalars are scanned in full first, so a malformed one reports its
// own syntax error instead of a type mismatch; of an array or object only the opening bracket is
// counted as read.
bool Reader::describe_and_fail(std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  const std::string tail = ", expected " + std::string(expected);
  char c = text_[pos_];
  switch (c) {
    case 'n':
      if (!scan_literal("null")) return false;
      return fail_here("invalid type: null" + tail);
    case 't':
      if (!scan_literal("true")) return false;
      return fail_here("invalid type: boolean `true`" + tail);
    case 'f':
      if (!scan_literal("false")) return false;
      return fail_here("invalid type: boolean `false`" + tail);
    case '"': {
      std::string s;
      if (!scan_string(s)) return false;
      return fail_here("invalid type: string \"" +
                       shorten_text(without_control_characters(s), kQuotedStringLimit) + "\"" + tail);
    }
    case '[':
      return fail_at(pos_ + 1, "invalid type: sequence" + tail);
    case '{':
      return fail_at(pos_ + 1, "invalid type: map" + tail);
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!scan_number(n)) return false;
    if (n.integer) {
      // Quoted from the text itself, so an integer too large for 64 bits is shown unaltered.
      return fail_here("invalid type: integer `" + std::string(n.text(text_)) + "`" + tail);
    }
    return fail_here("invalid type: floating point `" + shortest_text(n.value) + "`" + tail);
  }
  return fail_at(pos_ + 1, "expected value");
}

bool Reader::read_null() {
  if (!skip_ws_expect_value("a value")) return false;
  if (text_[pos_] != 'n') return describe_and_fail("null");
  return scan_literal("null");
}

bool Reader::read_string(std::string& out, std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  if (text_[pos_] != '"') return describe_and_fail(expected);
  return scan_string(out);
}

bool Reader::read_bool(bool& out, std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  if (c == 't') {
    // Set before the word is checked, so out means something only when true is returned.
    out = true;
    return scan_literal("true");
  }
  if (c == 'f') {
    out = false;
    return scan_literal("false");
  }
  return describe_and_fail(expected);
}

bool Reader::read_f64(double& out, std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  if (c != '-' && !is_digit(c)) return describe_and_fail(expected);
  Number n;
  if (!scan_number(n)) return false;
  // The same condition under which scan_number returns without setting value; the two must change
  // together. "-0" falls through to value and keeps its sign.
  if (n.integer && n.fits && !(n.negative && n.mantissa == 0)) {
    // Up to 2^53 every integer is an exact double, so the cast loses nothing.
    if (n.mantissa <= (std::uint64_t{1} << 53)) {
      out = static_cast<double>(n.mantissa);
      if (n.negative) out = -out;
    } else {
      // Rounded correctly from the decimal text, not from a cast.
      std::from_chars(text_.data() + n.begin, text_.data() + n.end, out);
    }
    return true;
  }
  out = n.value;
  return true;
}

bool Reader::read_u64(std::uint64_t& out, std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  if (c != '-' && !is_digit(c)) return describe_and_fail(expected);
  std::size_t start = pos_;
  Number n;
  if (!scan_number(n)) return false;
  if (!n.integer) {
    // Goes back to the first byte because describe_and_fail scans the number again to name it.
    // Numbers such as 1.0 and 1e3 come here too: a fraction or exponent makes them no integer,
    // whatever their value.
    pos_ = start;
    return describe_and_fail(expected);
  }
  // "-0" is let through and reads as 0, while "-1" is out of range.
  if (!n.fits || (n.negative && n.mantissa != 0)) {
    return fail_here("invalid value: integer `" + std::string(n.text(text_)) + "`, expected " +
                     std::string(expected));
  }
  out = n.mantissa;
  return true;
}

bool Reader::read_u8(std::uint8_t& out, std::string_view expected) {
  std::uint64_t u = 0;
  // Values beyond 64 bits already fail here, with the same wording as the check below, since
  // expected is handed on.
  if (!read_u64(u, expected)) return false;
  if (u > 255)
    return fail_here("invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected));
  out = static_cast<std::uint8_t>(u);
  return true;
}

bool Reader::read_i64(std::int64_t& out, std::string_view expected) {
  if (!skip_ws_expect_value("a value")) return false;
  char c = text_[pos_];
  if (c != '-' && !is_digit(c)) return describe_and_fail(expected);
  std::size_t start = pos_;
  Number n;
  if (!scan_number(n)) return false;
  if (!n.integer) {
    pos_ = start;
    return describe_and_fail(expected);
  }
  constexpr std::uint64_t kMaxNeg = std::uint64_t{1} << 63;
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  if (!n.fits || (n.negative ? n.mantissa > kMaxNeg : n.mantissa >= kMaxNeg)) {
    return fail_here("invalid value: integer `" + std::string(n.text(text_)) + "`, expected " +
                     std::string(expected));
  }
  // Negated while unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which converts to -5,
  // and 2^63 becomes the smallest int64, which negating a signed value could not produce.
  out = n.negative ? static_cast<std::int64_t>(0 - n.mantissa) : static_cast<std::int64_t>(n.mantissa);
  return true;
}

}  // namespace vl::json
