#pragma once

// A named position: a search hit, a saved place, the target of a
// neighbourhood load, the destination of a route.

#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"

namespace vl {

struct SearchResult {
  std::string name;
  Point point;
  // A saved place's map kept under another position's name; empty where it
  // is the area file named by its own point.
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
