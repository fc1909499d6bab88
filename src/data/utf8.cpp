/*
 * Validates, repairs and trims UTF-8 text. Everything rests on sequence_at, which measures one
 * well-formed sequence or returns 0. decode makes no checks of its own, so it is called only after
 * sequence_at has given a length. Positions advance by whole sequences, and a character is never
 * split.
 */
#include "data/utf8.hpp"

namespace vl {

namespace {

// Length of the valid sequence at `i`, or 0.
size_t sequence_at(std::string_view bytes, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // The lead byte sets the length. Stray continuation bytes, C0, C1 and F5 to FF give 0, as does a
  // sequence cut off by the end of the text.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > bytes.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  // One-byte sequences have returned by now, so a second byte exists. Its allowed range is
  // narrower after these four lead bytes.
  unsigned char c1 = b(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
  if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
  if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
  return n;
}

// Decodes the valid sequence of `n` bytes at `i`.
char32_t decode(std::string_view s, size_t i, size_t n) {
  auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  if (n == 1) return b(i);
  // The lead byte's payload bits go above six bits from each continuation byte: C2 A0 gives (2 <<
  // 6) | 0x20, which is 0xA0, the no-break space.
  if (n == 2) return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
  if (n == 3) return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_at(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = sequence_at(bytes, i);
    if (n > 0) {
      out.append(bytes, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // The bad byte and all continuation bytes after it share one replacement: E2 82 41 becomes
      // U+FFFD followed by "A". Stepping past the first byte guarantees progress.
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// The result is a view into the caller's buffer, which must outlive it; text of nothing but white
// space gives an empty view.
std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = sequence_at(text, begin);
    if (n == 0 || !is_white_space(decode(text, begin, n))) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    // Going backwards, the start of the last character is found by stepping over continuation
    // bytes.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t n = sequence_at(text, start);
    // The sequence must fill exactly the bytes up to `end`; stray bytes at the tail give another
    // length and stop the trimming.
    if (n != end - start || !is_white_space(decode(text, start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vl
