/*
 * Puts the state into the shape list tests start from and offers short readers for what the list
 * controls show. Construction goes from map to screen to rows to fill_list, since fill_list draws
 * from the kind and rows set before it.
 */
#pragma once

// A test area with a list of numbered search results shown, the focus on it.

#include <string>
#include <vector>

#include "app/lists.hpp"
#include "app/screens.hpp"
#include "explore/explore_fixture.hpp"
#include "shell/commands.hpp"

namespace vl::ui::testing {

inline constexpr Point kHere{47.6, -122.33};

// Labels count from 1 but indexes from 0, so index 22 is "Row 23". Each row lies slightly north of
// the one before.
inline std::vector<ListRow> numbered_rows(int n) {
  std::vector<ListRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({"Row " + std::to_string(i), 47.6 + i * 1e-5, -122.33});
  return rows;
}

struct ListFixture : explore::testing::Fixture {
  explicit ListFixture(int rows = 0, Screen screen = Screen::Search) {
    place(explore::testing::test_area(), kHere);
    show_screen(state, screen);
    state.lists.kind = ListKind::SearchResults;
    state.lists.rows = numbered_rows(rows);
    fill_list(state);
    window.set_focus(Control::PlacesList);
    // Drops the lines spoken during setup, so a test reads only its own.
    said();
  }
  std::string label() const { return window.at(Control::ListLabel).text; }
  const std::vector<std::string>& rows() const { return window.at(Control::PlacesList).rows; }
  int selection() const { return window.at(Control::PlacesList).list_selection; }
  bool enabled(Control c) const { return window.at(c).enabled; }
  // Returns false when the key is left to the focused control.
  bool key(int vk, bool ctrl = false) { return handle_key_down(state, {vk, ctrl}); }
};

}  // namespace vl::ui::testing
