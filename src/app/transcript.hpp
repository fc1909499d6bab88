#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "app/window.hpp"

namespace vl::ui {

// The 40 latest announcements, oldest first. Never saved, never cleared.
class Transcript {
 public:
  static constexpr std::size_t kCapacity = 40;

  // The entry that had to go to make room, if one did.
  std::optional<std::string> push(std::string_view text);
  const std::deque<std::string>& entries() const { return entries_; }
  // The entries joined by one empty line (CR LF CR LF).
  std::string display_text() const;

 private:
  std::deque<std::string> entries_;
};

// Where the reader's caret and selection go when the shown transcript changes
// from `old_length` bytes, whose first `dropped` bytes went with the oldest
// entry, to `new_length` bytes: a reader at the very end stays at the end,
// any other keeps the text it was on.
TextSelection kept_selection(TextSelection old, std::size_t old_length, std::size_t dropped,
                             std::size_t new_length);

}  // namespace vl::ui
