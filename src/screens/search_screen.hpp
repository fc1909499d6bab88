#pragma once

// The Search screen's own rules: the mapped-address shortcut, which answers
// a house number of the loaded neighbourhood without asking the worker, and
// the sentence that presents the results.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "map/records.hpp"
#include "map/search_result.hpp"

namespace vl::ui {

struct AppState;

inline constexpr char kEmptySearchText[] = "Enter a town, address, or latitude, longitude.";

// A query of nothing but white space is never sent.
bool is_blank_query(std::string_view text);

// The address points of `area` named like the query's part before its
// first comma (ignoring ASCII case), in area order, when that part starts
// with an ASCII digit; each named "{} (mapped in current neighborhood)".
std::vector<SearchResult> mapped_address_results(const Area& area, std::string_view text);

// "{} results in {} pages. {}" with the usage text of the search's purpose.
std::string search_results_text(std::size_t count, bool destination_search);

// Shows the empty Search screen, for a destination or a start search, with
// the caret in the search field. Announces nothing.
void open_search(AppState& state, bool destination);

// The Find button, or Enter in the search field: refuses a blank query,
// answers a mapped house number at once, else sends the text as typed to the
// worker with the virtual position as bias.
void submit_search(AppState& state);

// Shows the results on the Search screen and speaks their count and use.
void show_search_results(AppState& state, std::vector<SearchResult> results);

}  // namespace vl::ui
