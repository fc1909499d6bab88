#pragma once

// The record of the screens and their lists, held by the application state.

#include <cstdint>
#include <string>
#include <vector>

#include "app/list_kind.hpp"
#include "app/screens.hpp"
#include "app/walk_state.hpp"

namespace vl::ui {

// The screen shown and the rows of its lists.
struct ListsFeature {
  Screen screen = Screen::Explore;
  ListKind kind = ListKind::SearchResults;
  std::vector<ListRow> rows;                      // all rows of all pages
  std::vector<explore::RoadChoice> road_choices;  // row i belongs to choice i
  std::vector<std::string> categories;            // the picker rows, category words
  std::string category_word;                      // the category whose places are listed
  bool directional_ahead = false;                 // the directional places are Ahead of me
  std::uint64_t page = 0;
  std::uint64_t directions_page = 0;
};

}  // namespace vl::ui
