#pragma once

// The record of searching, held by the application state.

#include <optional>
#include <string>
#include <vector>

#include "map/search_result.hpp"

namespace vl::ui {

struct SearchFeature {
  bool destination = false;
  // The purpose of the search last sent, and its answer when it came while
  // the Search screen was not shown: it waits there, not taking the keys.
  bool sent_destination = false;
  std::optional<std::vector<SearchResult>> waiting_results;
  // What a jump that loads a neighbourhood goes to, said first on arrival.
  std::optional<std::string> jump_name;
};

}  // namespace vl::ui
