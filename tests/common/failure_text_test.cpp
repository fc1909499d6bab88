/*
 * Checks how failure messages are made fit to show: cut to a number of characters, set into a
 * fixed sentence frame and freed of control characters. Lengths are counted in UTF-8 characters,
 * not bytes, so many inputs use multi-byte letters. The last test reaches the same kind of cut
 * through the JSON reader, which quotes the start of an unexpected string in its error.
 */
#include "common/failure_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json_record.hpp"

namespace {

using vl::character_count;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One character in three bytes, so it adds 1 to a character count but 3 to size().
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The mark comes on top of max_chars here: "abcd" cut at 3 gives three letters and the ellipsis,
// four characters in all.
TEST(ShortenText, KeepsTheFirstCharactersWholeAndMarksTheCut) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string result;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc" + std::string(kEllipsis)},
      // Two-, three- and four-byte characters count as one each and are never split.
      {"Z\xC3\xBCrich", 2, "Z\xC3\xBC" + std::string(kEllipsis)},
      {repeat("\xE2\x82\xAC", 5), 4, repeat("\xE2\x82\xAC", 4) + std::string(kEllipsis)},
      {repeat("\xF0\x9F\x9A\x97", 3), 3, repeat("\xF0\x9F\x9A\x97", 3)},
      {repeat("\xF0\x9F\x9A\x97", 3), 1, "\xF0\x9F\x9A\x97" + std::string(kEllipsis)},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::shorten_text(c.text, c.max_chars), c.result) << c.text;
}

// Unlike shorten_text with its max_chars, the limit of 300 includes the mark, so a cut text keeps
// 299 characters of its own.
TEST(BoundFailureText, LeavesThreeHundredCharactersAsTheyAreAndCutsLongerOnes) {
  const std::string exact = repeat("\xC3\xA9", 300);
  EXPECT_EQ(vl::bound_failure_text(exact), exact);
  const std::string longer = repeat("\xC3\xA9", 10'000);
  const std::string bounded = vl::bound_failure_text(longer);
  EXPECT_EQ(character_count(bounded), 300u);
  EXPECT_EQ(bounded, repeat("\xC3\xA9", 299) + std::string(kEllipsis));
}

TEST(FailureSentence, CutsOnlyTheDetailSoTheFrameStays) {
  const std::string before = "Walking route failed: ";
  const std::string after = ". Any previous route is unchanged.";
  EXPECT_EQ(vl::failure_sentence(before, "no route", after),
            "Walking route failed: no route. Any previous route is unchanged.");

  const std::string message = repeat("m", 10'000);
  const std::string sentence = vl::failure_sentence(before, message, after);
  // The frame takes 22 + 34 = 56 characters, which leaves 244 for the detail: 243 letters and the
  // ellipsis.
  EXPECT_EQ(character_count(sentence), 300u);
  EXPECT_TRUE(sentence.starts_with(before + "mmm")) << sentence;
  EXPECT_TRUE(sentence.ends_with("m" + std::string(kEllipsis) + after)) << sentence;

  // A detail that just fits is kept whole.
  const std::string fits = repeat("m", 300 - before.size() - after.size());
  // Byte sizes can stand for character counts in this sum because both frame parts are plain
  // ASCII.
  EXPECT_EQ(vl::failure_sentence(before, fits, after), before + fits + after);
  // A frame that is itself too long is cut like any text.
  EXPECT_EQ(character_count(vl::failure_sentence(repeat("b", 400), "detail")), 300u);
}

TEST(WithoutControlCharacters, EachRunOfControlsBecomesOneSpace) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x7F"
  // directly before "del" would swallow the "de". The text with a NUL gives its length, 8, since
  // it would otherwise end at the NUL.
  const Case cases[] = {
      {"", ""},
      {"Plain words, \xC3\xBC and \xE2\x82\xAC stay", "Plain words, \xC3\xBC and \xE2\x82\xAC stay"},
      {"line one\nline two", "line one line two"},
      // An escape sequence loses its ESC; CR LF and a tab are one run.
      {"\x1B[31mred\x1B[0m", " [31mred [0m"},
      {"end\r\n\tnext", "end next"},
      {std::string("nul\0byte", 8), "nul byte"},
      {"del\x7F"
       "del",
       "del del"},
      // C1 controls, U+0080 to U+009F, among other controls.
      {"a\xC2\x85"
       "b\xC2\x9B\x07"
       "c\xC2\x9F",
       "a b c "},
      // U+00A0 and U+2028 are no controls.
      {"no\xC2\xA0"
       "break\xE2\x80\xA8",
       "no\xC2\xA0"
       "break\xE2\x80\xA8"},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::without_control_characters(c.text), c.result) << c.text;
}

TEST(FailureSentence, TheDetailFromOutsideCarriesNoControls) {
  // The trailing CR LF turns into one space, which is not trimmed and so stands before the closing
  // full stop.
  EXPECT_EQ(vl::failure_sentence("Walking route failed: ", "Bad\nrequest\x1B[0m\r\n", "."),
            "Walking route failed: Bad request [0m .");
}

TEST(JsonReaderQuote, GivesTheFirstFortyCharactersOfAFoundString) {
  struct Case {
    std::string found;
    std::string quoted;
  };
  const Case cases[] = {
      {"", ""},
      {"A", "A"},
      {repeat("x", 40), repeat("x", 40)},
      {repeat("x", 41), repeat("x", 40) + std::string(kEllipsis)},
      {repeat("x", 1'000'000), repeat("x", 40) + std::string(kEllipsis)},
      {repeat("\xE2\x82\xAC", 1'000'000), repeat("\xE2\x82\xAC", 40) + std::string(kEllipsis)},
      // Escapes count as the characters they stand for.
      {repeat("\\u00e9", 41), repeat("\xC3\xA9", 40) + std::string(kEllipsis)},
  };
  for (const Case& c : cases) {
    // A string where a number belongs makes the read fail, and the error has to quote it. The
    // closing quote is the last byte but one, so with columns counted from 1 in bytes it stands at
    // text.size() - 1: for ["A"], five bytes long, that is column 4.
    const std::string text = "[\"" + c.found + "\"]";
    auto read = vl::json::read_document<std::vector<double>>(text);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "invalid type: string \"" + c.quoted + "\", expected a number at line 1 column " +
                                std::to_string(text.size() - 1))
        << c.found.substr(0, 50);
  }
}

}  // namespace
