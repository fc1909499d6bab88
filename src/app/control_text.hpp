#pragma once

#include <string>
#include <string_view>

#include "app/controls.hpp"

namespace vl::ui {

struct AppState;

// Every line end becomes CR LF, as multi-line edits need; an existing CR LF
// is not doubled and a lone CR stays.
std::string with_crlf_line_ends(std::string_view text);

// Every text the program puts into a control goes through here.
void set_control_text(AppState& state, Control control, std::string_view text);

}  // namespace vl::ui
