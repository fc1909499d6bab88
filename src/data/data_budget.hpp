#pragma once

// The data folder's budget: once its files take more than the budget, the
// caches that can be downloaded again (area files, tiles, routes, reverse
// lookups, place descriptions, the search cache's cells "searches/{cell}")
// are removed, the one used longest ago first, until the folder fits. The
// temporaries' folder is neither counted nor touched. Never removed: every
// area file a saved place opens (of bookmarks.json and of each list kept
// aside), the maps in use, the settings, the bookmarks, the session, the
// keys, the lock files, the list of kept areas, files kept aside and
// anything this program does not know as a cache. The session keeps its own
// map inside session.json, so it needs no area file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/point.hpp"
#include "data/bookmarks.hpp"

namespace vl {

inline constexpr std::uint64_t kMegabyte = 1024 * 1024;
inline constexpr std::uint64_t kDefaultDataBudgetMb = 1024;  // 1 GB

// The budget the checks use, in bytes; the default until the settings set it.
void set_data_budget(std::uint64_t bytes);
std::uint64_t data_budget();

// A file name of a cache this program downloads again when it is missing.
bool is_removable_cache(std::string_view file_name);

// The area file that opening the bookmark reads: its own, else the one
// named by its position. The target of a neighbourhood load made from a
// bookmark names it by its `area_file` and `point` alike.
std::string bookmark_area_file(const Bookmark& bookmark);
std::string bookmark_area_file(const std::string& area_file, const Point& point);

// Marks a kept file as used now (its time moves), so that the budget keeps
// it longer than files used before it. Moves a time at most once an hour, so
// that a file used again and again is not rewritten in the folder's eyes.
void note_data_file_used(std::string_view file_name);

// The area files of the map in use and of the earlier maps kept beside it,
// which no check removes: the worker names each map it answers with.
inline constexpr std::size_t kMapsInUse = 9;
void note_map_in_use(std::string file_name);
std::vector<std::string> maps_in_use();
void forget_maps_in_use();  // tests

// What one check keeps besides what the saved places open: the files a
// download has just written.
struct BudgetKeep {
  std::vector<std::string> files;
  std::optional<std::filesystem::file_time_type> written_since;
};

struct BudgetCheck {
  std::uint64_t before = 0;  // bytes of the folder's files when the check began
  std::uint64_t after = 0;
  std::vector<std::string> removed;  // in the order removed
  std::uint64_t budget = 0;
  bool checked = true;  // false when the save lock stayed held elsewhere
  // Past the budget still, after a check: what is left is needed.
  bool over_budget() const;
  std::uint64_t removed_bytes() const { return before - after; }
};
// How many of the removed files were maps (area files).
std::size_t removed_maps(const BudgetCheck& check);

// Brings the data folder within `budget` bytes as far as the removable
// caches allow. The saved places are read and the files removed under the
// data folder's save lock, so that a bookmark added meanwhile keeps its
// map; when that lock stays held elsewhere nothing is removed. A list of
// saved places that stands but does not read keeps every area file. Never
// fails: a file that cannot be removed (in use) is passed over.
BudgetCheck keep_data_folder_within(std::uint64_t budget, const BudgetKeep& keep = {});
// With the budget set above. Runs on the worker after a download was
// written, and when the options are left with a new budget, on the save
// thread.
BudgetCheck keep_data_folder_within_budget(const BudgetKeep& keep = {});

}  // namespace vl
