#include "search/search_cache.hpp"

#include <algorithm>
#include <filesystem>

#include "common/json_record.hpp"
#include "data/store.hpp"
#include "data/system.hpp"

namespace vl {

namespace {

namespace fs = std::filesystem;

bool read_kept_search(json::Reader& r, KeptSearch& out) {
  bool kept = false;
  bool results = false;
  if (!r.begin_object()) return false;
  for (;;) {
    std::string_view key;
    const json::Step step = r.next_member(key);
    if (step == json::Step::error) return false;
    if (step == json::Step::end) break;
    if (key == "kept" && !kept) {
      if (!(kept = r.read_i64(out.kept))) return false;
    } else if (key == "results" && !results) {
      if (!(results = read_search_result(r, out.results))) return false;
    } else if (!r.skip_value()) {
      return false;
    }
  }
  return kept && results;
}

// Drops answers past the age, then the oldest past the count.
void bound(SearchCell& cell, std::int64_t now) {
  std::erase_if(cell, [&](const auto& entry) { return now - entry.second.kept > kSearchAge.count(); });
  if (cell.size() <= kSearchesPerCell) return;
  std::vector<std::pair<std::int64_t, std::string>> by_age;
  for (const auto& [query, kept] : cell) by_age.emplace_back(kept.kept, query);
  std::sort(by_age.begin(), by_age.end());
  for (std::size_t i = 0; i + kSearchesPerCell < by_age.size(); ++i) cell.erase(by_age[i].second);
}

// Keeps the folder's latest cells; the listing comes only with a new cell.
void bound_cells(const fs::path& folder) {
  std::optional<FolderListing> listing = list_files(folder, "");
  if (!listing || listing->files.size() <= kSearchCells) return;
  std::vector<ListedFile>& files = listing->files;
  std::sort(files.begin(), files.end(),
            [](const ListedFile& a, const ListedFile& b) { return a.written > b.written; });
  for (std::size_t i = kSearchCells; i < files.size(); ++i) {
    if (!files[i].name.ends_with(".json")) continue;
    std::error_code ec;
    fs::remove(folder / fs::path(std::u8string(files[i].name.begin(), files[i].name.end())), ec);
  }
}

}  // namespace

std::string search_cell_file(std::string_view cell) {
  std::string name(cell.empty() ? std::string_view("anywhere") : cell);
  std::replace(name.begin(), name.end(), ',', '_');
  return std::string(kSearchFolderName) + "/" + name + ".json";
}

SearchCell load_search_cell(std::string_view cell, bool* missing) {
  SearchCell out;
  auto text = read_data_file(search_cell_file(cell), missing);
  if (!text) return out;
  // Untyped first, so that one entry that does not read costs only itself.
  auto value = json::parse(*text);
  if (!value || !value->is_object()) return out;
  for (const json::Member& member : *value->as_object()) {
    const std::string entry = json::to_string(member.value);
    json::Reader r(entry);
    KeptSearch kept;
    if (read_kept_search(r, kept) && r.finish()) out[member.key] = std::move(kept);
  }
  return out;
}

std::optional<std::vector<SearchResult>> find_kept_search(std::string_view cell, const std::string& query,
                                                          std::int64_t now) {
  auto text = read_data_file(search_cell_file(cell));
  if (!text) return std::nullopt;
  // Only the query's own entry is read; the others are skipped over.
  json::Reader r(*text);
  std::optional<KeptSearch> hit;
  if (!r.begin_object()) return std::nullopt;
  for (;;) {
    std::string_view key;
    const json::Step step = r.next_member(key);
    if (step == json::Step::error) return std::nullopt;
    if (step == json::Step::end) break;
    if (key != query) {
      if (!r.skip_value()) return std::nullopt;
      continue;
    }
    json::Value value;
    if (!r.read_any(value)) return std::nullopt;
    const std::string entry = json::to_string(value);
    json::Reader one(entry);
    KeptSearch kept;
    if (read_kept_search(one, kept) && one.finish()) hit = std::move(kept);
  }
  if (!r.finish() || !hit || now - hit->kept > kSearchAge.count()) return std::nullopt;
  return std::move(hit->results);
}

Status keep_search(std::string_view cell, const std::string& query, std::vector<SearchResult> results,
                   std::int64_t now) {
  const std::string file = search_cell_file(cell);
  bool missing = false;
  SearchCell kept = load_search_cell(cell, &missing);
  kept[query] = KeptSearch{now, std::move(results)};
  bound(kept, now);
  std::string out;
  json::Writer w(out);
  w.raw('{');
  bool first = true;
  for (const auto& [key, entry] : kept) {
    w.key(key, first);
    first = false;
    w.raw(R"({"kept":)");
    w.number(entry.kept);
    w.raw(R"(,"results":[)");
    for (std::size_t i = 0; i < entry.results.size(); ++i) {
      if (i > 0) w.raw(',');
      write_search_result(entry.results[i], w);
    }
    w.raw("]}");
  }
  w.raw('}');
  if (Status written = write_data_file(file, out); !written) return written;
  const fs::path dir = resolve_data_dir();
  std::error_code ec;
  fs::remove(dir / kOldSearchFileName, ec);
  if (missing) bound_cells(dir / kSearchFolderName);
  return ok_status();
}

}  // namespace vl
