#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace vl::ui {

// The 40 latest announcements, oldest first. Never saved, never cleared.
class Transcript {
 public:
  static constexpr std::size_t kCapacity = 40;

  void push(std::string_view text);
  const std::deque<std::string>& entries() const { return entries_; }
  // The entries joined by one empty line (CR LF CR LF).
  std::string display_text() const;

 private:
  std::deque<std::string> entries_;
};

}  // namespace vl::ui
