#include "app/transcript.hpp"

namespace vl::ui {

void Transcript::push(std::string_view text) {
  entries_.emplace_back(text);
  while (entries_.size() > kCapacity) entries_.pop_front();
}

std::string Transcript::display_text() const {
  std::string out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) out += "\r\n\r\n";
    out += entries_[i];
  }
  return out;
}

}  // namespace vl::ui
