#pragma once

// The Search screen's own rules: the mapped-address shortcut, which answers
// a house number of the loaded neighbourhood without asking the worker, and
// the sentence that presents the results.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "map/records.hpp"
#include "search/search_result.hpp"

namespace vl::ui {

inline constexpr char kEmptySearchText[] = "Enter a town, address, or latitude, longitude.";

// A query of nothing but white space is never sent.
bool is_blank_query(std::string_view text);

// The address points of `area` named like the query's part before its
// first comma (ignoring ASCII case), in area order, when that part starts
// with an ASCII digit; each named "{} (mapped in current neighborhood)".
std::vector<SearchResult> mapped_address_results(const Area& area, std::string_view text);

// "{} results in {} pages. {}" with the usage text of the search's purpose.
std::string search_results_text(std::size_t count, bool destination_search);

}  // namespace vl::ui
