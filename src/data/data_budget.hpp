#pragma once

// The data folder's budget: once its files take more than the budget, the
// caches that can be downloaded again (area files, tiles, routes, reverse
// lookups, place descriptions, the search cache's cells "searches/{cell}")
// are removed, the one used longest ago first, until the folder fits. The
// temporaries' folder is neither counted nor touched. Never removed: an
// area file a bookmark opens, the settings, the bookmarks, the session, the
// keys, the lock files, the list of kept areas, files kept aside and
// anything this program does not know as a cache. The session keeps its own
// map inside session.json, so it needs no area file.

#include <cstdint>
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

struct BudgetCheck {
  std::uint64_t before = 0;  // bytes of the folder's files when the check began
  std::uint64_t after = 0;
  std::vector<std::string> removed;  // in the order removed
};

// Brings the data folder within `budget` bytes as far as the removable
// caches allow. When bookmarks.json exists but cannot be read no area file
// is removed, since the areas its bookmarks need are not known. Never fails:
// a file that cannot be removed (in use) is passed over.
BudgetCheck keep_data_folder_within(std::uint64_t budget);
// With the budget set above. Runs on the worker after a download was
// written, and when the budget is changed, on the save thread.
BudgetCheck keep_data_folder_within_budget();

}  // namespace vl
