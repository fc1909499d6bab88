#pragma once

// A search hit: a named position a search found, as the search screen
// shows it and the search cache keeps it. Saved places, neighbourhood
// targets and route destinations have records of their own.

#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"

namespace vl {

struct SearchResult {
  std::string name;
  Point point;
  // Read and written for search cache files that carry it; a search
  // itself never fills it.
  std::string area_file{};

  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

// JSON form: {"name":...,"point":{"lat":...,"lon":...}} with "area_file"
// only when there is one; read also as [name, point(, area_file)]. The record is named "SearchResult" in
// reader errors.
void write_search_result(const SearchResult& result, json::Writer& w);
// One JSON array of results at the reader's position.
[[nodiscard]] bool read_search_result(json::Reader& r, std::vector<SearchResult>& out);

[[nodiscard]] bool read_value(json::Reader& r, SearchResult& out);
void write_value(json::Writer& w, const SearchResult& v);

}  // namespace vl
