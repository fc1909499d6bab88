#pragma once

// The saved places and their file, bookmarks.json: a JSON array of
// bookmarks, written through write_data_file like every file of the store.

#include <string>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"

namespace vl {

inline constexpr char kBookmarksFileName[] = "bookmarks.json";

struct Bookmark {
  std::string name;
  Point point;
  // The map kept under another position's name; empty where it is the area
  // file named by the bookmark's own point.
  std::string area_file{};

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// JSON form: {"name":...,"point":{"lat":...,"lon":...}} with "area_file"
// only when there is one; read also as [name, point(, area_file)]. Reader
// errors name the record "SearchResult", as every earlier version did.
[[nodiscard]] bool read_value(json::Reader& r, Bookmark& out);
void write_value(json::Writer& w, const Bookmark& v);

// The saved places, without those whose point is not valid. `missing` is
// true only when bookmarks.json does not exist (nothing saved yet), so a
// file that exists but cannot be read or parsed is never mistaken for an
// empty list; such a file is marked to be kept aside at the next write.
struct BookmarksFile {
  Result<std::vector<Bookmark>> places;
  bool missing = false;
  bool kept_aside_at_next_save = false;  // a file that did not read
};
BookmarksFile load_bookmarks();
Status save_bookmarks(const std::vector<Bookmark>& places);
// Appends one place to the list on the disk (a new list when there is no
// file yet), read and written under the data folder's save lock, so that
// another program's additions meanwhile are kept. A damaged bookmarks.json
// is left alone and its read error returned, or, with `kept_aside`, moved to
// unreadable_name and a new list begun (when it could be marked).
enum class DamagedBookmarks { left_alone, kept_aside };
struct AddedBookmark {
  bool earlier_list_kept_aside = false;
};
Result<AddedBookmark> add_bookmark(const Bookmark& place,
                                   DamagedBookmarks damaged = DamagedBookmarks::left_alone);

}  // namespace vl
