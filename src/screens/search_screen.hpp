#pragma once

// The Search screen's own rules: the mapped-address shortcut, which answers
// a house number of the loaded neighbourhood without asking the worker, and
// the sentence that presents the results.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/list_kind.hpp"
#include "common/point.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"

namespace vl::ui {

struct AppState;

inline constexpr char kEmptySearchText[] = "Enter a town, address, or latitude, longitude.";
inline constexpr std::string_view kMappedSuffix = " (mapped in current neighborhood)";

// A query of nothing but white space is never sent.
bool is_blank_query(std::string_view text);

// The address points of `area` named like the query's part before its
// first comma (ignoring ASCII case), in area order, when that part starts
// with an ASCII digit; each named "{} (mapped in current neighborhood)".
std::vector<SearchResult> mapped_address_results(const Area& area, std::string_view text);

// "{} results in {} pages. {}" with the usage text of the search's purpose;
// the paging hint only when there is more than one page.
std::string search_results_text(std::size_t count, bool destination_search);

// What a search answer that came while the Search screen was not shown
// says: that it is ready and which key shows it.
std::string search_ready_text(std::size_t count, bool destination_search);

// "{m} metres" below a kilometre, else kilometres with one decimal below
// ten, whole above.
std::string distance_words(double metres);

// Results within a few metres of an earlier one of the same name are the
// same row.
inline constexpr double kSameSpotM = 5.0;

// The rows of results: one row per spot, and a name that several rows share
// followed by its distance and compass direction from `from`, so that no two
// rows read alike. Such a row keeps the bare name as its destination.
std::vector<ListRow> search_rows(std::vector<SearchResult> results, const Point& from);
// The rows of places named by their labels, the names that several share
// told apart as above.
std::vector<ListRow> rows_told_apart(std::vector<ListRow> rows, const Point& from);

// What a jump to a search row or saved place says it reached: the row's
// destination name without the mapped-address suffix.
std::string search_row_name(const ListRow& row);

// Shows the empty Search screen, for a destination or a start search, with
// the caret in the search field. Announces nothing. An answer that waits for
// a search of this purpose is shown instead, as it would have been; one of
// the other purpose waits on until a new search is sent.
void open_search(AppState& state, bool destination);

// The Find button, or Enter in the search field: refuses a blank query,
// answers a mapped house number at once, else sends the text as typed to the
// worker with the virtual position as bias.
void submit_search(AppState& state);

// A search reply: shown on the Search screen while that is shown; else
// announced as ready and kept for the next open_search, the keys left where
// they are.
void search_results_arrived(AppState& state, std::vector<SearchResult> results);

// Shows the results on the Search screen and speaks their count and use.
void show_search_results(AppState& state, std::vector<SearchResult> results);

}  // namespace vl::ui
