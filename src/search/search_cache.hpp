#pragma once

// The answers of OpenStreetMap-mode place searches, kept in searches_v2.json
// under the trimmed, lower-cased query.

#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "map/search_result.hpp"

namespace vl {

using SearchCache = std::map<std::string, std::vector<SearchResult>>;  // keys in byte order

// Never fails: a missing, unreadable or invalid file is an empty cache, and
// one malformed entry is skipped while the others are kept. A key given
// twice keeps the later valid list.
SearchCache load_search_cache();

Status save_search_cache(const SearchCache& cache);

}  // namespace vl
