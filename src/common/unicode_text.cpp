/*
 * Walks UTF-8 text one character at a time with utf8proc to trim, split, lower-case and check it.
 * Each step decodes at a byte offset and moves on by the decoded length; length 0 marks a byte
 * that starts no valid character. The trims stop at such a byte, while the word search and the
 * lower-casing carry it along unchanged. The trims and the word search return views into the
 * caller's text, which must outlive them.
 */
#include "common/unicode_text.hpp"

#include <utf8proc.h>

#include <vector>

namespace vl {

namespace {

struct Decoded {
  char32_t c = 0;
  std::size_t size = 0;  // 0: invalid UTF-8 at this byte
};

// `i` must not pass the end of the text, or the remaining length would wrap to a negative number,
// which utf8proc takes as unknown length.
Decoded decode_at(std::string_view text, std::size_t i) {
  utf8proc_int32_t c = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &c);
  if (n <= 0) return {};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(n)};
}

// Start of the character that ends at `end`, or `end` when the bytes before
// it are no valid character.
std::size_t start_before(std::string_view text, std::size_t begin, std::size_t end) {
  // Needs end > begin. Steps back over at most three continuation bytes, as no character is longer
  // than four bytes.
  std::size_t start = end - 1;
  while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  Decoded d = decode_at(text, start);
  // The lengths must match exactly: in "a" followed by a stray 0x80, the step back reaches "a",
  // whose size 1 is not 2, so `end` comes back and the trim stops.
  return d.size == end - start ? start : end;
}

template <class Pred>
std::string_view trim_by(std::string_view text, Pred pred) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    if (d.size == 0 || !pred(d.c)) break;
    begin += d.size;
  }
  // If every character matched, begin is already at the end and the result is empty.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = start_before(text, begin, end);
    if (start == end || !pred(decode_at(text, start).c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

bool is_punctuation(char32_t c) {
  auto k = category(c);
  // Relies on utf8proc numbering the P* categories in one unbroken run from PC to PO.
  return k >= UTF8PROC_CATEGORY_PC && k <= UTF8PROC_CATEGORY_PO;
}

bool is_cased(char32_t c) {
  auto k = category(c);
  auto cp = static_cast<utf8proc_int32_t>(c);
  // The last two tests catch cased characters outside the letter categories, such as the circled
  // letters (So).
  return k == UTF8PROC_CATEGORY_LU || k == UTF8PROC_CATEGORY_LL || k == UTF8PROC_CATEGORY_LT ||
         utf8proc_islower(cp) || utf8proc_isupper(cp);
}

// Characters that may sit inside a word (Word_Break MidLetter, MidNumLet,
// Single_Quote), which utf8proc does not classify; with the categories below
// they make up Case_Ignorable.
constexpr char32_t kMidWord[] = {U'\'',     U'.',      U':',      U'\u00B7', U'\u0387', U'\u055F',
                                 U'\u05F4', U'\u2018', U'\u2019', U'\u2024', U'\u2027', U'\uFE13',
                                 U'\uFE52', U'\uFE55', U'\uFF07', U'\uFF0E', U'\uFF1A'};

bool is_case_ignorable(char32_t c) {
  for (char32_t m : kMidWord) {
    if (c == m) return true;
  }
  auto k = category(c);
  return k == UTF8PROC_CATEGORY_MN || k == UTF8PROC_CATEGORY_ME || k == UTF8PROC_CATEGORY_CF ||
         k == UTF8PROC_CATEGORY_LM || k == UTF8PROC_CATEGORY_SK;
}

void append_utf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  // These controls share category Cc with others that are no white space, so they are tested by
  // value.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  auto k = category(c);
  return k == UTF8PROC_CATEGORY_ZS || k == UTF8PROC_CATEGORY_ZL || k == UTF8PROC_CATEGORY_ZP;
}

bool is_unicode_alphabetic(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
      return true;
    case UTF8PROC_CATEGORY_MN:
    // Only these marks go on to the checks below the switch.
    case UTF8PROC_CATEGORY_MC:
      break;
    case UTF8PROC_CATEGORY_SO:
      return c >= 0x24B6 && c <= 0x24E9;  // circled letters
    default:
      return false;
  }
  // Its combining class is 240, which the test at the end would reject as an accent.
  if (c == 0x0345) return true;  // the Greek iota subscript
  // The grapheme joiner and the variation selectors only pick a glyph.
  if (c == 0x034F || (c >= 0x180B && c <= 0x180F) || (c >= 0xFE00 && c <= 0xFE0F) ||
      (c >= 0xE0100 && c <= 0xE01EF)) {
    return false;
  }
  // Accents stack above or below (classes 200 and up), viramas and nuktas
  // are classes 9 and 7, Thai and Lao tone marks 107 and 122; the vowel
  // marks are class 0 or one of the fixed positions below.
  const int ccc = utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class;
  // For example, the Hebrew point U+05B4 (class 14) passes, while the acute accent U+0301 (230)
  // and the Devanagari virama U+094D (9) do not.
  return ccc == 0 || (ccc >= 10 && ccc <= 36) || ccc == 84 || ccc == 91 || ccc == 103 || ccc == 118 ||
         ccc == 129 || ccc == 130 || ccc == 132;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  return trim_by(text, is_unicode_white_space);
}

std::string_view trim_unicode_punctuation(std::string_view text) { return trim_by(text, is_punctuation); }

std::string_view first_unicode_word(std::string_view text) {
  std::string_view rest = trim_unicode_white_space(text);
  std::size_t i = 0;
  while (i < rest.size()) {
    Decoded d = decode_at(rest, i);
    if (d.size == 0) {
      // An invalid byte is no white space, so it belongs to the word.
      ++i;
      continue;
    }
    if (is_unicode_white_space(d.c)) break;
    i += d.size;
  }
  return rest.substr(0, i);
}

std::string unicode_lowercase(std::string_view text) {
  // Decoded first: the final-sigma rule looks both ways.
  struct Unit {
    char32_t c;
    std::size_t offset;
    std::size_t size;  // 0: one invalid byte
  };
  std::vector<Unit> units;
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    units.push_back({d.c, i, d.size});
    i += d.size == 0 ? 1 : d.size;
  }
  auto cased_at = [&](std::size_t k) { return units[k].size != 0 && is_cased(units[k].c); };
  auto ignorable_at = [&](std::size_t k) { return units[k].size != 0 && is_case_ignorable(units[k].c); };
  // True when a cased character comes before the sigma and none after it, ignorable ones skipped
  // both ways. The last sigma of "ΟΔΟΣ" is final; a lone "Σ" is not, nor is the one in "ΑΣ.Β",
  // where the skipped full stop leads to a cased letter.
  auto final_sigma = [&](std::size_t k) {
    std::size_t j = k;
    while (j > 0 && ignorable_at(j - 1)) --j;
    if (j == 0 || !cased_at(j - 1)) return false;
    j = k + 1;
    while (j < units.size() && ignorable_at(j)) ++j;
    return j == units.size() || !cased_at(j);
  };

  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    if (u.size == 0) {
      out.push_back(text[u.offset]);
    } else if (u.c == U'\u0130') {
      // Written out by hand, since utf8proc_tolower returns a single character and this mapping
      // needs two.
      out += "i\xCC\x87";
    } else if (u.c == U'\u03A3') {
      out += final_sigma(k) ? "\xCF\x82" : "\xCF\x83";
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(u.c))));
    }
  }
  return out;
}

// Empty text is valid and comes back as an empty string, not as nullopt.
std::optional<std::string> valid_utf8(std::string text) {
  for (std::size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    if (d.size == 0) return std::nullopt;
    i += d.size;
  }
  return text;
}

}  // namespace vl
