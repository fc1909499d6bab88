/*
 * Makes text from outside fit for a failure message: control characters become spaces and the
 * length is held to kFailureTextLimit. Lengths count UTF-8 characters, not bytes, so a cut never
 * splits one. failure_sentence() cleans the detail before measuring it, then shortens it to spare
 * the words around it.
 */
#include "common/failure_text.hpp"

namespace vl {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The byte length of the first `max_chars` characters, or npos when the text is not longer.
std::size_t cut_point(std::string_view text, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!starts_character(text[i])) continue;
    // The cut falls where the next character starts: for "aéb" and 2 characters it is byte 3,
    // after both bytes of the é.
    if (seen == max_chars) return i;
    ++seen;
  }
  return std::string_view::npos;
}

// The length of the control character at `i` (1 or, for C1, 2), or 0.
std::size_t control_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x20 || b == 0x7F) return 1;
  // C2 80 to C2 9F are controls; from C2 A0 on they are ordinary characters and stay.
  if (b == 0xC2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t control = control_at(text, i);
    if (control == 0) {
      out += text[i++];
      in_run = false;
      continue;
    }
    if (!in_run) out += ' ';
    in_run = true;
    i += control;
  }
  return out;
}

void remove_control_characters(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (control_at(text, i) != 0) {
      text = without_control_characters(text);
      return;
    }
  }
}

std::size_t character_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += starts_character(c) ? 1 : 0;
  return n;
}

// The ellipsis comes on top of `max_chars`, so callers that keep a limit pass one less.
std::string shorten_text(std::string_view text, std::size_t max_chars) {
  std::size_t cut = cut_point(text, max_chars);
  if (cut == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, cut));
  out += kEllipsis;
  return out;
}

std::string bound_failure_text(std::string_view text) {
  if (cut_point(text, kFailureTextLimit) == std::string_view::npos) return std::string(text);
  return shorten_text(text, kFailureTextLimit - 1);
}

std::string failure_sentence(std::string_view before, std::string_view outside, std::string_view after) {
  const std::string clean = without_control_characters(outside);
  const std::string_view detail = clean;
  const std::size_t frame = character_count(before) + character_count(after);
  std::string out(before);
  if (frame + character_count(detail) <= kFailureTextLimit) {
    out += detail;
  } else if (frame + 1 < kFailureTextLimit) {
    // The 1 is for the ellipsis. With a limit of 10 and a frame of 5, a detail of 8 keeps 4
    // characters plus the ellipsis, 10 in all.
    out += shorten_text(detail, kFailureTextLimit - frame - 1);
  } else {
    // A frame that fills the limit by itself: nothing of the detail fits.
    out += detail;
    out += after;
    return bound_failure_text(out);
  }
  out += after;
  return out;
}

}  // namespace vl
