/*
 * Folds case by byte ranges, independent of the locale, so the bytes of non-ASCII UTF-8 characters
 * pass unchanged.
 */
#include "common/ascii.hpp"

namespace vl {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string lower_first_letter(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = ascii_lower(out[0]);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Folding never changes the length, so texts of different sizes cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace vl
