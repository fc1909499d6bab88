/*
 * Measures the data folder and, once it is past the budget, deletes caches in order of file time
 * until it fits. keep_data_folder_within takes a first measure without the lock and returns if the
 * folder fits; else keep_within measures again under the save lock, gathers the removable files
 * that nothing protects, sorts them and deletes from the oldest on. The file time is the record of
 * use: note_data_file_used moves it and the sort reads it. The budget, an atomic, and the list of
 * maps in use, behind a mutex, are shared by the whole process.
 */
#include "data/data_budget.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "data/atomic_write.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"
#include "data/system.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

// The static is built on the first call, so a caller that runs during start-up finds the default
// of 1024 * 1048576 = 1073741824 bytes.
std::atomic<std::uint64_t>& budget_bytes() {
  static std::atomic<std::uint64_t> bytes{kDefaultDataBudgetMb * kMegabyte};
  return bytes;
}

constexpr auto kUseResolution = std::chrono::hours(1);

// Allocated and never deleted, like the list below, so that a thread still running at exit can
// lock it.
std::mutex& in_use_guard() {
  static auto& guard = *new std::mutex;
  return guard;
}
std::vector<std::string>& in_use_files() {
  static auto& files = *new std::vector<std::string>;
  return files;
}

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
  // A data folder that cannot be listed gives an empty result and ends the check; a cell folder
  // that cannot be listed only leaves its cells out of the sum.
  std::optional<FolderListing> listing = list_files(dir, "");
  if (!listing) return listing;
  if (std::optional<FolderListing> cells = list_files(dir / utf8_path(kSearchCellFolder), "")) {
    for (ListedFile& cell : cells->files) {
      // The folder goes into the name because is_removable_cache, the kept names and
      // remove_data_file all work on names relative to the data folder.
      cell.name = std::string(kSearchCellFolder) + "/" + cell.name;
      listing->files.push_back(std::move(cell));
    }
  }
  return listing;
}

}  // namespace

void set_data_budget(std::uint64_t bytes) { budget_bytes().store(bytes); }

std::uint64_t data_budget() { return budget_bytes().load(); }

// Decides by the name alone. "searches/a.json" passes, "searches/b/a.json" does not since it has a
// second slash, and "searches_a.json" has no slash after the folder's name and so falls through to
// the prefixes.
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
  // A file that is missing or whose time cannot be read is left alone: noting a use creates
  // nothing and reports nothing.
  const fs::file_time_type written = fs::last_write_time(path, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  // A time 40 minutes old stays and one 2 hours old moves to now. A time still to come gives a
  // negative age, so it stays too.
  if (now - written < kUseResolution) return;
  fs::last_write_time(path, now, ec);
}

bool BudgetCheck::over_budget() const { return checked && after > budget; }

// Counts by the "area_" prefix alone, over the names keep_within recorded.
std::size_t removed_maps(const BudgetCheck& check) {
  return static_cast<std::size_t>(
      std::count_if(check.removed.begin(), check.removed.end(),
                    [](const std::string& name) { return name.starts_with("area_"); }));
}

// Erasing the name before appending it keeps the list free of duplicates and ordered by last use,
// so the front is the map named longest ago. With kMapsInUse at 9, a tenth different name pushes
// that one out.
void note_map_in_use(std::string file_name) {
  std::lock_guard lock(in_use_guard());
  std::vector<std::string>& files = in_use_files();
  std::erase(files, file_name);
  files.push_back(std::move(file_name));
  if (files.size() > kMapsInUse) files.erase(files.begin());
}

std::vector<std::string> maps_in_use() {
  std::lock_guard lock(in_use_guard());
  return in_use_files();
}

void forget_maps_in_use() {
  std::lock_guard lock(in_use_guard());
  in_use_files().clear();
}

namespace {

// The folder's counted files, their bytes added up in `check`.
std::optional<FolderListing> measured(const fs::path& dir, BudgetCheck& check) {
  // Sets `before` and `after` to the same sum; keep_within then lowers `after` as files go. Both
  // are 0 when the folder cannot be listed.
  std::optional<FolderListing> listing = list_counted_files(dir);
  check.before = 0;
  if (listing) {
    for (const ListedFile& file : listing->files) check.before += file.size;
  }
  check.after = check.before;
  return listing;
}

// Expects the save lock to have been asked for. It measures afresh because the folder may have
// changed between the first look and the lock.
void keep_within(const fs::path& dir, const BudgetKeep& keep, BudgetCheck& check) {
  std::optional<FolderListing> listing = measured(dir, check);
  const std::uint64_t budget = check.budget;
  if (!listing || check.before <= budget) return;

  const SavedPlacesMaps needed = saved_places_maps();
  // Names match byte for byte, so a caller that wants a search cell kept has to give it as
  // "searches/{name}".
  std::set<std::string> kept(keep.files.begin(), keep.files.end());
  for (std::string& file : maps_in_use()) kept.insert(std::move(file));
  const auto now = fs::file_time_type::clock::now();
  // The upper bound matters: without it a file dated in the future would count as just written in
  // every later check that sets `written_since`.
  const auto just_written = [&](const ListedFile& file) {
    return keep.written_since && file.known && file.written >= *keep.written_since && file.written <= now;
  };
  // The pointers lead into listing->files, which must not grow or be reordered while they are in
  // use.
  std::vector<const ListedFile*> caches;
  for (const ListedFile& file : listing->files) {
    if (!is_removable_cache(file.name) || kept.count(file.name) != 0 || just_written(file)) continue;
    if (file.name.starts_with("area_") && needed.needs(file.name)) continue;
    caches.push_back(&file);
  }
  // A time that could not be read, or one still to come (a clock set wrong
  // when it was written), counts as the oldest.
  const auto used = [&](const ListedFile* file) {
    return file->known && file->written <= now ? file->written : fs::file_time_type::min();
  };
  // Equal times, such as several unreadable ones, are settled by name, so the same folder gives
  // the same order of removal.
  std::sort(caches.begin(), caches.end(), [&](const ListedFile* a, const ListedFile* b) {
    const auto at = used(a);
    const auto bt = used(b);
    return at != bt ? at < bt : a->name < b->name;
  });
  // With a budget of 100 and files of 20, 15 and 30 bytes in a folder of 130, the first two go
  // (110, then 95) and the third stays. A failed removal leaves `after` as it was, and the next
  // file is tried.
  for (const ListedFile* file : caches) {
    if (check.after <= budget) break;
    if (!remove_data_file(file->name)) continue;
    // The sizes are unsigned: the min ends at 0 where a plain subtraction could wrap.
    check.after -= std::min(check.after, static_cast<std::uint64_t>(file->size));
    check.removed.push_back(file->name);
  }
}

}  // namespace

BudgetCheck keep_data_folder_within(std::uint64_t budget, const BudgetKeep& keep) {
  BudgetCheck check;
  check.budget = budget;
  const fs::path dir = resolve_data_dir();
  if (dir.empty()) return check;
  // Most checks find the folder within its budget: no lock for those.
  if (!measured(dir, check) || check.before <= budget) return check;
  // Held elsewhere past its wait: this check removes nothing and tells nothing.
  check.checked = false;
  (void)with_save_lock([&] {
    // Set inside the update, so it stays false just when with_save_lock gives up without running
    // it. The second measure replaces the figures of the first.
    check.checked = true;
    keep_within(dir, keep, check);
    return ok_status();
  });
  return check;
}

BudgetCheck keep_data_folder_within_budget(const BudgetKeep& keep) {
  return keep_data_folder_within(data_budget(), keep);
}

}  // namespace vl
