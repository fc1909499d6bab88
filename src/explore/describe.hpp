#pragma once

// Telling the user where they are on demand: the short description, the
// full address, a notable place's description, and the two degree fields
// that set the heading and the turn step exactly.

#include <optional>
#include <string>
#include <string_view>

#include "app/controls.hpp"
#include "app/list_kind.hpp"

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

namespace vl::ui {

// Enter (or Return) on the walk view: where the position is, with its street
// and the followed route's next instruction.
void describe_location(AppState& state);
void describe_location(AppState& state, std::string_view arrived_at);
// The name a jump to a place list's row says: the place's own name, without
// the street and kind of its row.
std::string arrival_name(const AppState& state, const ListRow& row);
// I: the description of the selected place of the list shown, else, on the
// Explore screen, of the nearest notable place within 300 m. From the walk
// view (`walk_view`) always of that nearby place.
void request_place_info(AppState& state, bool walk_view = false);
// The Face button: turns to the heading typed into its field.
void face_heading(AppState& state);
// The Turn button: takes the turn step typed into its field.
void apply_turn_increment(AppState& state);

}  // namespace vl::ui
