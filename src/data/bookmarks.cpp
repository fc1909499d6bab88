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

Result<AddedBookmark> add_bookmark(const Bookmark& place, DamagedBookmarks damaged) {
  AddedBookmark added;
  Status saved = with_save_lock([&]() -> Status {
    BookmarksFile file = load_bookmarks();
    if (!file.places && !file.missing) {
      if (damaged == DamagedBookmarks::left_alone || !file.kept_aside_at_next_save)
        return make_error(file.places.error());
      added.earlier_list_kept_aside = true;
    }
    std::vector<Bookmark> places;
    if (file.places) places = std::move(file.places).value();
    places.push_back(place);
    return save_bookmarks(places);
  });
  if (!saved) return make_error(saved.error());
  return added;
}

}  // namespace vl
