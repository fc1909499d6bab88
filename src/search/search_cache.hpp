#pragma once

// The answers of OpenStreetMap-mode place searches, kept per cell of the
// position they were asked from: one file "searches/{lat}_{lon}.json" per
// cell (its south-west corner, as search_cell_text writes it, the comma an
// underscore; "searches/anywhere.json" for no position), holding
// {"{query}":{"kept":{unix seconds},"results":[...]}} under the trimmed,
// lower-cased query. A search reads and writes its own cell only, so its
// cost and memory do not grow with the searches of other places. Each cell
// keeps its latest kSearchesPerCell answers, none older than kSearchAge, and
// the folder its latest kSearchCells cells. The searches_v2.json of earlier
// versions, one file for every search, is removed unread when the first
// answer is kept: its answers are asked again.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "map/search_result.hpp"

namespace vl {

inline constexpr char kSearchFolderName[] = "searches";
inline constexpr char kOldSearchFileName[] = "searches_v2.json";
inline constexpr std::size_t kSearchesPerCell = 100;
inline constexpr std::size_t kSearchCells = 2000;
inline constexpr std::chrono::seconds kSearchAge = std::chrono::hours(24 * 180);

struct KeptSearch {
  std::int64_t kept = 0;  // unix seconds
  std::vector<SearchResult> results;
  bool operator==(const KeptSearch&) const = default;
};
using SearchCell = std::map<std::string, KeptSearch>;  // by query, in byte order

// "searches/{cell}.json", `cell` as search_cell_text gives it ("" for none).
std::string search_cell_file(std::string_view cell);

// Never fails: a missing, unreadable or invalid file is an empty cell, and
// one malformed entry is skipped while the others are kept. `missing` as
// read_data_file tells it.
SearchCell load_search_cell(std::string_view cell, bool* missing = nullptr);

// The answer kept for `query` in `cell`, unless it is older than kSearchAge at `now`.
std::optional<std::vector<SearchResult>> find_kept_search(std::string_view cell, const std::string& query,
                                                          std::int64_t now);

// Keeps the answer in its cell, dropping what the bounds leave out; a new
// cell past kSearchCells removes the cells written longest ago.
Status keep_search(std::string_view cell, const std::string& query, std::vector<SearchResult> results,
                   std::int64_t now);

}  // namespace vl
