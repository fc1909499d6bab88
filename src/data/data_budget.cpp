#include "data/data_budget.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "data/atomic_write.hpp"
#include "data/store.hpp"
#include "data/system.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t>& budget_bytes() {
  static std::atomic<std::uint64_t> bytes{kDefaultDataBudgetMb * kMegabyte};
  return bytes;
}

constexpr auto kUseResolution = std::chrono::hours(1);

// The names the cache writers give their files; "searches_" is the single
// search cache of earlier versions.
constexpr std::string_view kCachePrefixes[] = {
    "area_", "soundscape_tile_", "route_", "reverse_v1_", "wikipedia_", "wikidata_", "searches_",
};
// The folder of the search cache's cell files, each one cache of its own.
// The folder of the temporaries is not counted: its files are the writes
// under way.
constexpr std::string_view kSearchCellFolder = "searches";

// The folder's own files and the search cells, these named "searches/{name}".
std::optional<FolderListing> list_counted_files(const fs::path& dir) {
  std::optional<FolderListing> listing = list_files(dir, "");
  if (!listing) return listing;
  if (std::optional<FolderListing> cells = list_files(dir / utf8_path(kSearchCellFolder), "")) {
    for (ListedFile& cell : cells->files) {
      cell.name = std::string(kSearchCellFolder) + "/" + cell.name;
      listing->files.push_back(std::move(cell));
    }
  }
  return listing;
}

}  // namespace

void set_data_budget(std::uint64_t bytes) { budget_bytes().store(bytes); }

std::uint64_t data_budget() { return budget_bytes().load(); }

bool is_removable_cache(std::string_view file_name) {
  if (!file_name.ends_with(".json")) return false;
  if (file_name.starts_with(kSearchCellFolder) && file_name.size() > kSearchCellFolder.size() &&
      file_name[kSearchCellFolder.size()] == '/')
    return file_name.find('/', kSearchCellFolder.size() + 1) == std::string_view::npos;
  return std::any_of(std::begin(kCachePrefixes), std::end(kCachePrefixes),
                     [&](std::string_view prefix) { return file_name.starts_with(prefix); });
}

std::string bookmark_area_file(const std::string& area_file, const Point& point) {
  return area_file.empty() ? area_cache_name("v9", point) : area_file;
}

std::string bookmark_area_file(const Bookmark& bookmark) {
  return bookmark_area_file(bookmark.area_file, bookmark.point);
}

void note_data_file_used(std::string_view file_name) {
  const fs::path dir = resolve_data_dir();
  if (dir.empty()) return;
  const fs::path path = dir / utf8_path(file_name);
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  if (now - written < kUseResolution) return;
  fs::last_write_time(path, now, ec);
}

BudgetCheck keep_data_folder_within(std::uint64_t budget) {
  BudgetCheck check;
  const fs::path dir = resolve_data_dir();
  if (dir.empty()) return check;
  std::optional<FolderListing> listing = list_counted_files(dir);
  if (!listing) return check;
  for (const ListedFile& file : listing->files) check.before += file.size;
  check.after = check.before;
  if (check.before <= budget) return check;

  std::set<std::string> needed;
  BookmarksFile bookmarks = load_bookmarks();
  const bool areas_known = bookmarks.places.ok() || bookmarks.missing;
  if (bookmarks.places) {
    for (const Bookmark& place : *bookmarks.places) needed.insert(bookmark_area_file(place));
  }
  std::vector<const ListedFile*> caches;
  for (const ListedFile& file : listing->files) {
    if (!is_removable_cache(file.name) || needed.count(file.name) != 0) continue;
    if (file.name.starts_with("area_") && !areas_known) continue;
    caches.push_back(&file);
  }
  // A time that could not be read counts as the oldest.
  std::sort(caches.begin(), caches.end(), [](const ListedFile* a, const ListedFile* b) {
    const auto at = a->known ? a->written : fs::file_time_type::min();
    const auto bt = b->known ? b->written : fs::file_time_type::min();
    return at != bt ? at < bt : a->name < b->name;
  });
  for (const ListedFile* file : caches) {
    if (check.after <= budget) break;
    std::error_code ec;
    const fs::path path = dir / utf8_path(file->name);
    if (fs::is_directory(fs::symlink_status(path, ec))) continue;
    if (!fs::remove(path, ec) || ec) continue;
    check.after -= std::min(check.after, static_cast<std::uint64_t>(file->size));
    check.removed.push_back(file->name);
  }
  return check;
}

BudgetCheck keep_data_folder_within_budget() { return keep_data_folder_within(data_budget()); }

}  // namespace vl
