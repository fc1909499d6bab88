#include "search/search_cache.hpp"

#include <algorithm>
#include <filesystem>

#include "common/json_record.hpp"
#include "common/json_writer.hpp"
#include "data/data_budget.hpp"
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

namespace {

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// Past the string that starts at `i` (a quote); npos when it does not end.
std::size_t past_string(std::string_view text, std::size_t i) {
  for (i = text.find_first_of("\\\"", i + 1); i != std::string_view::npos;
       i = text.find_first_of("\\\"", i)) {
    if (text[i] == '"') return i + 1;
    i += 2;  // the escaped byte
  }
  return std::string_view::npos;
}

// Past the value that starts at `i`, its strings and brackets matched, not
// read; npos when it does not end.
std::size_t past_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return std::string_view::npos;
  if (text[i] == '"') return past_string(text, i);
  if (text[i] != '{' && text[i] != '[') {
    const std::size_t end = text.find_first_of(",} \t\n\r", i);
    return end == std::string_view::npos ? text.size() : end;
  }
  int depth = 0;
  for (; i != std::string_view::npos && i < text.size(); i = text.find_first_of("\"{}[]", i)) {
    const char c = text[i];
    if (c == '"') {
      i = past_string(text, i);
      continue;
    }
    depth += c == '{' || c == '[' ? 1 : -1;
    ++i;
    if (depth == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::vector<SearchResult>> find_kept_search(std::string_view cell, const std::string& query,
                                                          std::int64_t now) {
  auto text = read_data_file(search_cell_file(cell));
  if (!text) return std::nullopt;
  // Only the query's own entry is read: the others are passed over by their
  // brackets, so that a full cell costs little more than an empty one. The
  // key is compared as this program writes it.
  std::string key;
  json::Writer(key).string(query);
  const std::string_view t = *text;
  std::optional<KeptSearch> hit;
  std::size_t i = skip_space(t, 0);
  if (i == t.size() || t[i] != '{') return std::nullopt;
  i = skip_space(t, i + 1);
  if (i < t.size() && t[i] == '}') return std::nullopt;
  for (;;) {
    if (i >= t.size() || t[i] != '"') return std::nullopt;
    const std::size_t key_end = past_string(t, i);
    if (key_end == std::string_view::npos) return std::nullopt;
    const bool wanted = t.substr(i, key_end - i) == key;
    i = skip_space(t, key_end);
    if (i >= t.size() || t[i] != ':') return std::nullopt;
    i = skip_space(t, i + 1);
    const std::size_t value_end = past_value(t, i);
    if (value_end == std::string_view::npos) return std::nullopt;
    if (wanted) {
      json::Reader one(t.substr(i, value_end - i));
      KeptSearch kept;
      if (read_kept_search(one, kept) && one.finish()) hit = std::move(kept);
    }
    i = skip_space(t, value_end);
    if (i < t.size() && t[i] == ',') {
      i = skip_space(t, i + 1);
      continue;
    }
    if (i < t.size() && t[i] == '}' && skip_space(t, i + 1) == t.size()) break;
    return std::nullopt;
  }
  if (!hit || now - hit->kept > kSearchAge.count()) return std::nullopt;
  // A cell used again is kept longer, past the budget as past the bounds.
  note_data_file_used(search_cell_file(cell));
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
