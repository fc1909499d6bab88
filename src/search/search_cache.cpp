#include "search/search_cache.hpp"

#include "common/json_record.hpp"
#include "data/store.hpp"

namespace vl {

namespace {

constexpr char kFileName[] = "searches_v2.json";

}  // namespace

SearchCache load_search_cache() {
  SearchCache cache;
  auto text = read_data_file(kFileName);
  if (!text) return cache;
  // Untyped first, so that one entry that is not a list of results costs
  // only itself.
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return cache;
  for (const json::Member& member : *value->as_object()) {
    auto list = json::read_document<std::vector<SearchResult>>(json::to_string(member.value));
    if (list) cache[member.key] = std::move(list).value();
  }
  return cache;
}

Status save_search_cache(const SearchCache& cache) {
  std::string out;
  json::Writer w(out);
  w.raw('{');
  bool first = true;
  for (const auto& [query, results] : cache) {
    w.key(query, first);
    first = false;
    w.raw('[');
    for (size_t i = 0; i < results.size(); ++i) {
      if (i > 0) w.raw(',');
      write_search_result(results[i], w);
    }
    w.raw(']');
  }
  w.raw('}');
  return write_data_file(kFileName, out);
}

}  // namespace vl
