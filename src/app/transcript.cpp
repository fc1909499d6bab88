/*
 * Keeps the latest announcements in a bounded queue and carries a text selection over when the
 * oldest one is dropped.
 */
#include "app/transcript.hpp"

#include <algorithm>

namespace vl::ui {

std::optional<std::string> Transcript::push(std::string_view text) {
  entries_.emplace_back(text);
  if (entries_.size() <= kCapacity) return std::nullopt;
  std::optional<std::string> dropped = std::move(entries_.front());
  entries_.pop_front();
  return dropped;
}

std::string Transcript::display_text() const {
  std::string out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) out += "\r\n\r\n";
    out += entries_[i];
  }
  return out;
}

TextSelection kept_selection(TextSelection old, std::size_t old_length, std::size_t dropped,
                             std::size_t new_length) {
  // Tested first, so that a caret at the end follows the text added after it.
  if (old.start == old_length && old.end == old_length) return {new_length, new_length};
  // With 9 bytes dropped, offset 12 becomes 3, and offset 4, inside the lost text, becomes 0.
  auto kept = [&](std::size_t at) { return std::min(at > dropped ? at - dropped : 0, new_length); };
  return {kept(old.start), kept(old.end)};
}

}  // namespace vl::ui
