#include "app/control_text.hpp"

#include "app/app_state.hpp"

namespace vl::ui {

std::string with_crlf_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void set_control_text(AppState& state, Control control, std::string_view text) {
  state.window->set_text(control, with_crlf_line_ends(text));
}

}  // namespace vl::ui
