#pragma once

// The keys of the places list and the directions list that reach across
// features: Page Up and Page Down on either list, and Enter on a row, which
// goes to a place, takes a road, opens a category or steps an option.

namespace vl::ui {

struct AppState;

// The next (delta > 0) or previous page of the list on show; with
// select_last the new page's last row is selected.
void change_page(AppState& state, int delta, bool select_last);
void activate_selection(AppState& state);

}  // namespace vl::ui
