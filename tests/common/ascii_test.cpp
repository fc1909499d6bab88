/*
 * Checks ASCII-only case handling: comparing and lowering fold the letters A to Z alone, so the
 * bytes of UTF-8 letters come through as they were.
 */
#include <gtest/gtest.h>

#include "common/ascii.hpp"

namespace {

TEST(AsciiCase, ComparesOnlyAsciiLettersIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // '[' (0x5B) and '{' (0x7B) differ only in bit 0x20, as 'A' and 'a' do, so folding by that bit
  // alone would fail here.
  const Case cases[] = {
      {"Main Street", "main street", true},
      {"MAIN", "main", true},
      {"main", "mains", false},
      // Non-ASCII letters are compared byte for byte: no Unicode folding.
      {"\xC3\x84pfel", "\xC3\xA4pfel", false},
      {"", "", true},
      {"@[`{", "@[`{", true},
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::ascii_iequals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(AsciiCase, LowersOnlyAToZ) { EXPECT_EQ(vl::ascii_lower("AbZ-\xC3\x84"), "abz-\xC3\x84"); }

}  // namespace
