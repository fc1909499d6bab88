#pragma once

// The Unicode side of query handling (white space, lower case, punctuation),
// with the character data of utf8proc so that both builds agree. Invalid
// UTF-8 is never white space, punctuation or a letter: it stays as it is.

#include <optional>
#include <string>
#include <string_view>

namespace vl {

// The White_Space property: Zs, Zl, Zp and the controls U+0009..U+000D, U+0085.
bool is_unicode_white_space(char32_t c);

// The Alphabetic property, as near as the character data of utf8proc gives
// it: letters, letter numbers, and the combining marks that are parts of
// letters (the vowel signs of Indic scripts, Hebrew and Arabic vowel points)
// but not accents, viramas, tone marks or variation selectors.
bool is_unicode_alphabetic(char32_t c);

// Without leading and trailing Unicode white space.
std::string_view trim_unicode_white_space(std::string_view text);

// The first run of non-white-space characters; empty when there is none.
std::string_view first_unicode_word(std::string_view text);

// Without leading and trailing punctuation (the P* categories).
std::string_view trim_unicode_punctuation(std::string_view text);

// The full lower-case mapping of Unicode without language rules: one-to-one
// mappings, U+0130 to "i" and a combining dot above, and a capital sigma that
// ends a word becomes the final small sigma.
std::string unicode_lowercase(std::string_view text);

// The text when it is valid UTF-8, else nothing.
std::optional<std::string> valid_utf8(std::string text);

}  // namespace vl
