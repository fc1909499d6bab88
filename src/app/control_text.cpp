#include "app/control_text.hpp"

#include "app/app_state.hpp"

namespace vl::ui {

std::string with_crlf_line_ends(std::string_view text) {
  // Each line is copied whole: the transcript is shown again on every
  // announcement.
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
    const std::size_t end = nl > start && text[nl - 1] == '\r' ? nl - 1 : nl;
    out.append(text.substr(start, end - start));
    out += "\r\n";
    start = nl + 1;
  }
  out.append(text.substr(start));
  return out;
}

void set_control_text(AppState& state, Control control, std::string_view text) {
  state.window->set_text(control, with_crlf_line_ends(text));
}

}  // namespace vl::ui
