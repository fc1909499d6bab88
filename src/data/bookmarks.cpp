#include "data/bookmarks.hpp"

#include <algorithm>

#include "common/json_record.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"

namespace vl {

namespace {

constexpr auto kBookmark = json::record<Bookmark>(
    "SearchResult", json::field<&Bookmark::name>("name"), json::field<&Bookmark::point>("point"),
    json::field<&Bookmark::area_file>("area_file", json::Presence::defaulted));

// A list of saved places as it stands, marking nothing.
Result<std::vector<Bookmark>> read_places(std::string_view file_name, bool* missing) {
  auto text = read_data_file(file_name, missing);
  if (!text) return make_error(text.error());
  json::Reader r(*text);
  std::vector<Bookmark> places;
  if (!json::read_value(r, places) || !r.finish()) return r.error();
  return places;
}

void add_files_opened(const std::vector<Bookmark>& places, SavedPlacesMaps& maps) {
  for (const Bookmark& place : places) {
    for (std::string& file : files_a_bookmark_opens(place)) maps.files.insert(std::move(file));
  }
}

// What the kept-aside lists open; `maps` not known when one does not read.
void add_kept_aside_lists(SavedPlacesMaps& maps) {
  for (const std::string& aside : kept_aside_names(kBookmarksFileName)) {
    bool missing = false;
    if (Result<std::vector<Bookmark>> places = read_places(aside, &missing)) {
      add_files_opened(*places, maps);
    } else if (!missing) {
      maps.known = false;
    }
  }
}

}  // namespace

bool read_value(json::Reader& r, Bookmark& out) { return json::read_record(r, kBookmark, out); }

void write_value(json::Writer& w, const Bookmark& v) { json::write_record(w, kBookmark, v); }

BookmarksFile load_bookmarks() {
  bool missing = false;
  auto text = read_data_file(kBookmarksFileName, &missing);
  // A file that could not be read (another program holds it, say) is no damage: it stays as it is.
  if (!text) {
    const bool kept = note_failed_read(kBookmarksFileName, text.error(), missing) == UnreadFile::KeptAside;
    return {make_error(text.error()), missing, kept};
  }
  json::Reader r(*text);
  std::vector<Bookmark> places;
  if (!json::read_value(r, places) || !r.finish()) {
    return {r.error(), false, keep_aside_before_writing(kBookmarksFileName)};
  }
  // A point no map can hold is left out; the next save keeps the others.
  std::erase_if(places, [](const Bookmark& place) { return !is_valid(place.point); });
  return {std::move(places), false};
}

Status save_bookmarks(const std::vector<Bookmark>& places) {
  std::string out;
  json::Writer w(out);
  w.raw('[');
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) w.raw(',');
    write_value(w, places[i]);
  }
  w.raw(']');
  return write_data_file(kBookmarksFileName, out);
}

std::vector<std::string> files_a_bookmark_opens(const Bookmark& place) {
  std::vector<std::string> files;
  if (!place.area_file.empty()) files.push_back(place.area_file);
  files.push_back(area_cache_name("v9", place.point));
  for (const char* version : kOlderAreaVersions) files.push_back(area_cache_name(version, place.point));
  files.push_back(coverage_cache_name(place.point));
  return files;
}

SavedPlacesMaps saved_places_maps() {
  SavedPlacesMaps maps;
  bool missing = false;
  if (Result<std::vector<Bookmark>> places = read_places(kBookmarksFileName, &missing)) {
    add_files_opened(*places, maps);
  } else if (!missing) {
    maps.known = false;
  }
  add_kept_aside_lists(maps);
  return maps;
}

Result<AddedBookmark> add_bookmark(Bookmark place, DamagedBookmarks damaged, const KeepMap& keep_map) {
  AddedBookmark added;
  KeptMap kept;
  Status saved = with_save_lock([&]() -> Status {
    BookmarksFile file = load_bookmarks();
    if (!file.places && !file.missing) {
      if (damaged == DamagedBookmarks::left_alone || !file.kept_aside_at_next_save)
        return make_error(file.places.error());
      added.earlier_list_kept_aside = true;
    }
    std::vector<Bookmark> places;
    if (file.places) places = std::move(file.places).value();
    if (keep_map) {
      // A list about to be kept aside is needed as much as the others.
      SavedPlacesMaps needed;
      needed.known = file.places.ok() || file.missing;
      add_files_opened(places, needed);
      add_kept_aside_lists(needed);
      Result<KeptMap> map = keep_map(needed);
      if (!map) return make_error(map.error());
      kept = std::move(map).value();
      added.area_file = kept.file;
      place.area_file = kept.file == area_cache_name("v9", place.point) ? std::string() : kept.file;
    }
    places.push_back(place);
    Status written = save_bookmarks(places);
    // A map no list names is no one's: a file this bookmark made goes again.
    if (!written && kept.made) remove_data_file(kept.file);
    return written;
  });
  if (!saved) return make_error(saved.error());
  return added;
}

}  // namespace vl
