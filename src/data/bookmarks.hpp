#pragma once

// The saved places and their file, bookmarks.json: a JSON array of
// bookmarks, written through write_data_file like every file of the store.

#include <functional>
#include <set>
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
// empty list. One that reads but does not parse is marked to be kept aside
// at the next write; one that cannot be read (another program holds it) is
// left as it is, and no write replaces it.
struct BookmarksFile {
  Result<std::vector<Bookmark>> places;
  bool missing = false;
  bool kept_aside_at_next_save = false;  // a file that read but did not parse
};
BookmarksFile load_bookmarks();
Status save_bookmarks(const std::vector<Bookmark>& places);
// Every area file that opening the place may read at its point: its own,
// the one its point names in this version and the earlier ones, and the
// map a download there is kept under.
std::vector<std::string> files_a_bookmark_opens(const Bookmark& place);

// What the saved places of bookmarks.json and of every list kept aside open.
// Not `known` when one of those lists stands but does not read: then any
// area file may be one of them.
struct SavedPlacesMaps {
  std::set<std::string> files;
  bool known = true;
  bool needs(const std::string& file) const { return !known || files.count(file) != 0; }
};
SavedPlacesMaps saved_places_maps();

// The map a new bookmark keeps: the area file it points at, and whether
// keeping it made that file (removed again when the list is not saved).
struct KeptMap {
  std::string file;
  bool made = false;
};
// Keeps the map under the save lock, given what the saved places open then.
using KeepMap = std::function<Result<KeptMap>(const SavedPlacesMaps& needed)>;

// Appends one place to the list on the disk (a new list when there is no
// file yet), read and written under the data folder's save lock, so that
// another program's additions meanwhile are kept. With `keep_map` the
// bookmark's map is kept within the same hold, so that no budget check
// between the two removes it; the place then points at that file. A
// damaged bookmarks.json is left alone and its read error returned, or,
// with `kept_aside`, moved to unreadable_name and a new list begun (when it
// could be marked).
enum class DamagedBookmarks { left_alone, kept_aside };
struct AddedBookmark {
  bool earlier_list_kept_aside = false;
  std::string area_file;  // the file the place opens, when a map was kept
};
Result<AddedBookmark> add_bookmark(Bookmark place, DamagedBookmarks damaged = DamagedBookmarks::left_alone,
                                   const KeepMap& keep_map = {});

}  // namespace vl
