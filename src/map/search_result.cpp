/*
 * Ties SearchResult to its JSON form through one table, used alike for a single hit and for a
 * whole list.
 */
#include "map/search_result.hpp"

#include "common/json_record.hpp"

namespace vl {

namespace {

// Plain defaulted, unlike defaulted_written, leaves an empty area_file out of the text.
constexpr auto kSearchResult = json::record<SearchResult>(
    "SearchResult", json::field<&SearchResult::name>("name"), json::field<&SearchResult::point>("point"),
    json::field<&SearchResult::area_file>("area_file", json::Presence::defaulted));

}  // namespace

bool read_value(json::Reader& r, SearchResult& out) { return json::read_record(r, kSearchResult, out); }

void write_value(json::Writer& w, const SearchResult& v) { json::write_record(w, kSearchResult, v); }

void write_search_result(const SearchResult& result, json::Writer& w) { write_value(w, result); }

bool read_search_result(json::Reader& r, std::vector<SearchResult>& out) { return json::read_value(r, out); }

}  // namespace vl
