/*
 * Checks bytes against the rules of UTF-8 and repairs text that breaks them. One helper measures
 * the sequence at an offset, and both public functions walk the text by that length; valid text
 * comes back unchanged.
 */
#include "common/utf8.hpp"

namespace vl {

namespace {

// Length of the valid sequence at `i`, or 0.
size_t sequence_at(std::string_view bytes, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  // C0 and C1 could start only overlong forms, and F5 and up lie beyond U+10FFFF, so they get 0
  // like a stray continuation byte.
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > bytes.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  unsigned char c1 = b(i + 1);
  if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
  if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
  if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Most text is ASCII.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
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
      // One mark stands for the bad byte and the continuation bytes after it: E2 82 41 gives
      // U+FFFD, then "A".
      out += "\xEF\xBF\xBD";
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

}  // namespace vl
