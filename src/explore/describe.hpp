#pragma once

// Telling the user where they are on demand: the short description, the
// full address, a notable place's description, and the two degree fields
// that set the heading and the turn step exactly.

#include <optional>
#include <string>

#include "ui/controls.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

// Shift+Space: the local summary in the demo (or when the worker is gone),
// otherwise a lookup whose reply the tick speaks.
void request_full_address(AppState& state);

// The whole number typed in an edit, when it lies within min..max; otherwise
// the range sentence is announced and none comes back.
std::optional<double> read_degrees(AppState& state, ui::Control edit, double min, double max);

}  // namespace vl::explore
