/*
 * Runs the JSON reader and writer on fixed texts and values and compares what comes out. Many
 * cases go through reparse, which turns a text into its compact rewrite or its error message, so
 * one string comparison covers reader and writer together. The number tests compare bit patterns
 * instead, first from text to double, then from double to text and back. The last tests work on
 * values already read: member lookup and sorting.
 */
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using vl::json::parse;
using vl::json::to_string;

// The compact re-write of an accepted text, or "error: " and the message.
std::string reparse(std::string_view text) {
  auto v = parse(text);
  return v ? to_string(*v) : "error: " + v.error();
}

TEST(JsonParse, AcceptsValidTextsAndRewritesThemCompactly) {
  struct Case {
    std::string_view text, compact;
  };
  // 2^64 - 1 stays an integer, while one more no longer fits 64 bits and becomes a double, written
  // with .0. One below -2^63 becomes a double too and rounds to -2^63. An escaped slash loses its
  // escape, and control characters come back in their short form where JSON has one.
  const Case cases[] = {
      {" \t\r\n[1 , -2,3.5 ,true,false,null,\"x\"] \n", R"([1,-2,3.5,true,false,null,"x"])"},
      {R"({"b":1,"a":{},"b":[]})", R"({"b":1,"a":{},"b":[]})"},  // order and repeats kept
      {R"({"outer":{"inner":[{"k":"v"}],"x":[1]},"last":{"y":null}})",
       R"({"outer":{"inner":[{"k":"v"}],"x":[1]},"last":{"y":null}})"},
      {R"("\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u001f\u0000")", R"("é😀/\"\\\b\f\n\r\t\u001f\u0000")"},
      {"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"1E2", "100.0"},
      {"-0", "-0.0"},
      {"0.1e-2", "0.001"},
      {"1e-400", "0.0"},  // underflows to zero, like any correctly rounded reader
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "18446744073709551616.0"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9223372036854775808.0"},
      {"73873437548870000", "73873437548870000"},
      {"\"\"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(reparse(c.text), c.compact) << c.text;
}

TEST(JsonParse, KeepsIntegersExactAndSigned) {
  auto v = parse("[18446744073709551615,-1,5,5.0]");
  ASSERT_TRUE(v);
  const auto& a = *v->as_array();
  EXPECT_EQ(a[0].type(), vl::json::Type::unsigned_integer);
  EXPECT_EQ(a[0].to_u64(), 18446744073709551615ull);
  EXPECT_EQ(a[1].to_i64(), -1);
  // A negative number gives an empty optional here instead of wrapping to a huge unsigned one.
  EXPECT_EQ(a[1].to_u64(), std::nullopt);
  EXPECT_EQ(a[2].to_i64(), 5);
  EXPECT_EQ(a[3].type(), vl::json::Type::floating);
  // 5.0 is whole, yet a text with a fraction stays floating and does not convert to an integer.
  EXPECT_EQ(a[3].to_u64(), std::nullopt);
  EXPECT_EQ(a[3].to_double(), 5.0);
}

TEST(JsonParse, RejectsAnythingButStrictJsonWithLineAndColumn) {
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 1 column 3"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1\n,\n\"b\" 2}", "expected `:` at line 3 column 5"},
      {"// note\n1", "expected value at line 1 column 1"},
      {"[1] /* c */", "trailing characters at line 1 column 5"},
      {"NaN", "expected value at line 1 column 1"},
      {"[-Infinity]", "invalid number at line 1 column 3"},
      {"[01]", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[true", "EOF while parsing a list at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[nulL]", "expected value at line 1 column 5"},
      {"\"\\ud800\"", "lone surrogate in \\u escape at line 1 column 7"},
      {"\"\\udc00x\"", "lone surrogate in \\u escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone surrogate in \\u escape at line 1 column 13"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xC0\x80\"", "invalid UTF-8 in string at line 1 column 2"},          // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},      // surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8 in string at line 1 column 2"},          // cut short
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},                 // byte order mark
  };
  for (const Case& c : cases) EXPECT_EQ(reparse(c.text), "error: " + std::string(c.error)) << c.text;
}

TEST(JsonParse, LimitsNestingTo128Levels) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse(ok));
  const std::string deep = "\n" + std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(reparse(deep), "error: nesting too deep (more than 128 levels) at line 2 column 129");
  // Far deeper input must not exhaust the stack either.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')));
  EXPECT_FALSE(parse(std::string(1'000'000, '{')));
}

// 2^53 + 1 lies halfway between the doubles 2^53 and 2^53 + 2 and goes down to the even one; 2^53
// + 3 lies halfway too and goes up to 2^53 + 4. A reader that rounds ties one way fails one of
// them. The e-308 and e-324 texts lie below the smallest normal double, where fewer bits are left.
TEST(JsonNumbers, ReadCorrectlyRounded) {
  struct Case {
    std::string_view text;
    double value;
  };
  // The compiler rounds the literals correctly; the reader must agree bit for bit.
  const Case cases[] = {
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992.0},  // a tie: to even
      {"9007199254740995", 9007199254740996.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"3.141592653589793238462643383279502884197", 3.141592653589793238462643383279502884197},
      {"0.000000000000000000000000000000000000001234567890123456789", 1.234567890123456789e-39},
      {"123456789012345678901234567890e-10", 12345678901234567890.1234567890},
      {"1e23", 1e23},
      {"-51.50735", -51.50735},
  };
  for (const Case& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*v->to_double()), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
}

TEST(JsonNumbers, WriteTheShortestTextThatReadsBackToTheSameBits) {
  const double values[] = {
      0.1,  1.0 / 3.0, 5e-324, 1.7976931348623157e308, 2.2250738585072014e-308, 123456.0, 1e21,
      -0.0, 51.50735,  -122.33};
  for (double d : values) {
    const std::string text = to_string(vl::json::Value(d));
    auto back = parse(text);
    ASSERT_TRUE(back) << text;
    // Whole values such as 123456.0 must not come back as integers, so the writer has to mark them
    // as floating.
    EXPECT_EQ(back->type(), vl::json::Type::floating) << text;
    // The bits are compared because == calls -0.0 and 0.0 equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back->to_double()), std::bit_cast<std::uint64_t>(d)) << text;
  }
  EXPECT_EQ(to_string(vl::json::Value(0.1)), "0.1");
  EXPECT_EQ(to_string(vl::json::Value(800.0)), "800.0");
  // JSON has no text for NaN or infinity, so these do not read back as numbers.
  EXPECT_EQ(to_string(vl::json::Value(std::numeric_limits<double>::quiet_NaN())), "null");
  EXPECT_EQ(to_string(vl::json::Value(-std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWriter, EscapesExactlyWhatJsonRequires) {
  std::string out;
  vl::json::Writer(out).string(std::string("q\"b\\/\x01\x1f\b\f\n\r\t\x7f\xC3\xA9", 15));
  EXPECT_EQ(out, "\"q\\\"b\\\\/\\u0001\\u001f\\b\\f\\n\\r\\t\x7f\xC3\xA9\"");
}

TEST(JsonValue, FindsTheLastMemberOfARepeatedKey) {
  auto v = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  // The object keeps both members named a, 1 and 3, so the lookup has to settle on the later one.
  EXPECT_EQ(v->find("a")->to_u64(), 3u);
  EXPECT_EQ(v->find("c"), nullptr);
}

TEST(JsonValue, SortsMembersByByteAtEveryDepthKeepingRepeatedKeysInOrder) {
  auto v = parse(R"({"b":[{"z":1,"Z":2}],"a":{"y":{"b":1,"a":2}},"b":3,"\u00e9":0,"e":0})");
  ASSERT_TRUE(v);
  // Z (0x5A) goes before z (0x7A), and e before é, whose UTF-8 starts with 0xC3. The two b members
  // compare equal, so they keep the array ahead of the 3 only if the sort is stable.
  vl::json::sort_members(*v);
  EXPECT_EQ(to_string(*v),
            reparse(R"({"a":{"y":{"a":2,"b":1}},"b":[{"Z":2,"z":1}],"b":3,"e":0,"\u00e9":0})"));
}

}  // namespace
