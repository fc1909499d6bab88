#pragma once

// The options screen's Increase and Decrease: the selected row's change, as
// the row table (app/option_rows.hpp) steps it, saved at once.

#include <cstddef>
#include <string_view>

#include "app/option_rows.hpp"
#include "app/settings.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::string_view kWaitBeforeMapSource =
    "Wait for the current request before changing map sources.";

// After a change of the map source: the position stays, and the map becomes
// an empty Google placeholder or the demo until the neighbourhood asked for
// there arrives.
void switch_map_source(AppState& state);

// The step of a row of the table, but the map source's (which needs the
// Google key and replaces the map). Other rows are left alone.
void step_option_row(Settings& settings, std::size_t row, int step);

// Left and Right (or Enter) on the options list: the selected option one step
// on. A new data budget comes into force when the options are left.
void change_option(AppState& state, int delta);

}  // namespace vl::ui
