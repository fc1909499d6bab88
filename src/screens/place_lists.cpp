/*
 * Fills the places list from several sources: saved places, categories, one category's places, all
 * places, and those around or ahead of the walker. The show functions set the kind, rows and page
 * in state.lists, let fill_list draw them, then move the focus and speak a summary. The kind
 * steers later calls: show_category_places acts only on the category picker, show_categories uses
 * it to find the row to return to, and the preview cue needs a place list.
 * directional_place_indices holds the one involved selection, taking places nearest first until
 * enough rows are kept.
 */
#include "screens/place_lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/counted.hpp"
#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"
#include "data/bookmarks.hpp"
#include "data/store.hpp"
#include "data/write_failure.hpp"
#include "map/alike_places.hpp"
#include "map/area_index.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "screens/search_screen.hpp"

namespace vl::ui {
namespace {

constexpr std::size_t kAheadCount = 5;

// The comparison is exact, so it matches only coordinates carried over unchanged from the place; a
// rounded copy would not be recognised as a crossing.
bool crossing_at(const Area& area, double lat, double lon) {
  for (const Place& p : area.places) {
    if (p.kind == "crossing" && p.point.lat == lat && p.point.lon == lon) return true;
  }
  return false;
}

// The page goes back to 0 because the page of an earlier, longer list could lie past the end of
// this one.
void show_rows(AppState& state, ListKind kind, std::vector<ListRow> rows) {
  state.lists.kind = kind;
  state.lists.rows = std::move(rows);
  state.lists.page = 0;
  fill_list(state);
}

std::string places_text(std::size_t n) { return counted(n, "place", "places"); }

}  // namespace

std::size_t compass_quadrant(double bearing) {
  // Adding 45 turns the quadrant edges into multiples of 90: 44 gives 89 and quadrant 0, 45 gives
  // 90 and quadrant 1, 200 gives 245 and quadrant 2, and 315 wraps from 360 to 0, north again. The
  // final remainder keeps the result a valid index into four quadrants.
  return saturating_cast<std::size_t>(std::floor(std::fmod(bearing + 45.0, 360.0) / 90.0)) % 4;
}

// Candidates come from next() in order of distance, pass filter_nearby_place and then keep_row,
// which drops rows that would repeat one already kept. The result holds indices into area.places,
// nearest first when ahead and in compass order otherwise, and can be shorter than five or four,
// or empty.
std::vector<std::size_t> directional_place_indices(const Area& area, double lat, double lon, double heading,
                                                   bool ahead, const AreaIndex* index) {
  // The filter keeps a place within the radius or one measured as no number,
  // and those come last in the order. The lists stop after a few places, so
  // the nearest are taken one at a time rather than all put in order.
  std::vector<std::pair<double, std::size_t>> heap;
  std::vector<std::size_t> rest;  // in order, after the heap
  // The standard heap functions keep the greatest element in front; swapping the arguments puts
  // the nearest there instead.
  auto later = [](const auto& a, const auto& b) { return nearer_in_order(b, a); };
  // Without an index the heap stays empty and rest holds the full order. With one, the heap holds
  // the places within the limit and rest only those whose distance is no number.
  if (index == nullptr) {
    rest = places_by_distance(area, lat, lon);
  } else {
    // The radius is tested first because std::min with a NaN as its first argument returns that
    // NaN, which would leave no usable limit.
    const double limit =
        std::isnan(area.radius) ? kNearbyRadiusCapM : std::min(area.radius, kNearbyRadiusCapM);
    heap = index->places_within_unordered(area, Point{lat, lon}, limit);
    std::make_heap(heap.begin(), heap.end(), later);
    rest = index->places_beyond_measure(area, Point{lat, lon});
  }
  std::size_t taken = 0;
  // Empties the heap before turning to rest, which keeps unmeasurable places last, and gives
  // nullopt once both are used up. pop_heap only moves the nearest entry to the back, so it is
  // read there and then removed.
  auto next = [&]() -> std::optional<std::size_t> {
    if (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const std::size_t i = heap.back().second;
      heap.pop_back();
      return i;
    }
    if (taken == rest.size()) return std::nullopt;
    return rest[taken++];
  };
  std::vector<std::size_t> kept;
  // A place that folds into another is no row of its own, and one whose row
  // would read as a kept one's is that one's row again (place_rows).
  std::vector<std::uint8_t> storage;
  // The marks may view storage, so storage has to live as long as they are read.
  const std::span<const std::uint8_t> marks = place_row_marks(area, index, storage);
  std::vector<ListRow> kept_rows;
  // Returns true only when the place was added; kept and kept_rows grow together. Each candidate
  // is compared with every kept row, which stays cheap because at most five are ever kept.
  auto keep_row = [&](std::size_t i) {
    if ((marks[i] & kRowOfListed) == 0) return false;
    ListRow row = place_row(area, i, lat, lon, heading, index);
    if (std::any_of(kept_rows.begin(), kept_rows.end(),
                    [&](const ListRow& k) { return rows_read_alike(k, row); }))
      return false;
    kept_rows.push_back(std::move(row));
    kept.push_back(i);
    return true;
  };
  if (ahead) {
    while (kept.size() < kAheadCount) {
      const std::optional<std::size_t> index = next();
      if (!index) break;
      // A place refused by the filter or by keep_row does not count toward the five, so the loop
      // goes on to the next nearest.
      if (filter_nearby_place(area, lat, lon, heading, true, *index)) keep_row(*index);
    }
    return kept;
  }
  // North, east, south, west: a bearing of exactly 45 is east.
  std::array<std::optional<std::size_t>, 4> quadrants;
  std::size_t filled = 0;
  // Ends early only when all four quadrants are filled; with nothing to the south, for example,
  // every remaining candidate is tried.
  while (filled < quadrants.size()) {
    const std::optional<std::size_t> next_index = next();
    if (!next_index) break;
    const std::size_t index = *next_index;
    if (!filter_nearby_place(area, lat, lon, heading, false, index)) continue;
    const Point& p = area.places[index].point;
    const std::size_t q = compass_quadrant(initial_bearing(lat, lon, p.lat, p.lon));
    // The quadrant is tested first because keep_row records the row. Called for a quadrant already
    // filled, it would keep a place that is never shown, and that could then suppress a row
    // reading alike in another quadrant.
    if (quadrants[q] || !keep_row(index)) continue;
    quadrants[q] = index;
    ++filled;
  }
  // Until here kept is in order of distance. It is rebuilt in compass order: places found east,
  // then north, then west come back as north, east, west, and the empty south leaves no gap.
  kept.clear();
  for (const std::optional<std::size_t>& q : quadrants) {
    if (q) kept.push_back(*q);
  }
  return kept;
}

void preview_selected_place(AppState& state, double lat, double lon) {
  if (crossing_at(state.area, lat, lon)) {
    audio::play_crossing_cue_toward(*state.audio, lat, lon, state.walk.lat, state.walk.lon,
                                    state.walk.heading);
  } else {
    audio::play_poi_cue_toward(*state.audio, lat, lon, state.walk.lat, state.walk.lon, state.walk.heading);
  }
}

namespace {

// The rows of the saved places; an unreadable file gives no rows and the
// sentence that says why in `unreadable`.
// Saved places that read alike are told apart as search results are.
std::vector<ListRow> saved_place_rows(const AppState& state, std::string* unreadable = nullptr) {
  std::vector<ListRow> rows;
  BookmarksFile file = load_bookmarks();
  // A missing file is no failure: it gives no rows and no sentence, so show_saved_places simply
  // speaks a count of none.
  if (file.places) {
    for (Bookmark& place : *file.places)
      rows.push_back(
          {std::move(place.name), place.point.lat, place.point.lon, {}, std::move(place.area_file)});
    rows = rows_told_apart(std::move(rows), Point{state.walk.lat, state.walk.lon});
  } else if (!file.missing && unreadable != nullptr) {
    std::string after = ".";
    // The ending tells the user what happens to the unreadable file: set aside at the next save,
    // left alone, or nothing further to say.
    if (file.kept_aside_at_next_save) {
      after = ". B starts a new list and keeps the file as " + unreadable_name(kBookmarksFileName) + ".";
    } else if (left_alone_error(kBookmarksFileName)) {
      after = ". The file is left as it is.";
    }
    *unreadable = not_read_sentence("Your saved places could not be read: ", file.places.error(), after);
  }
  return rows;
}

}  // namespace

void show_saved_places(AppState& state) {
  state.search.destination = false;
  // Saved places share the kind of search results, so the kind alone does not tell the two apart;
  // the screen set below does.
  state.lists.kind = ListKind::SearchResults;
  std::string unreadable;
  state.lists.rows = saved_place_rows(state, &unreadable);
  state.lists.page = 0;
  show_screen(state, Screen::SavedPlaces);
  fill_list(state);
  state.window->set_focus(state.controls.places_list);
  // The reason replaces the usual summary, since a count of zero would suggest that nothing had
  // been saved.
  if (!unreadable.empty()) {
    announce(state, unreadable);
    return;
  }
  announce(state, counted(state.lists.rows.size(), "saved place", "saved places") +
                      ". Up and Down browse across pages; Enter jumps; Ctrl+Enter routes. B saves "
                      "your current position.");
}

void refresh_saved_places(AppState& state) {
  state.lists.rows = saved_place_rows(state);
  // Leaves before the subtraction below, where an empty list's size minus one would wrap to a huge
  // index.
  if (state.lists.rows.empty()) return fill_list(state);
  const std::size_t last = state.lists.rows.size() - 1;
  // The last row is taken as the newest. If a page held 10 rows, 23 saved places would give last
  // 22, so page 2 with row 2 selected.
  state.lists.page = last / kRowsPerPage;
  fill_list(state);
  state.window->set_list_selection(state.controls.places_list, static_cast<int>(last % kRowsPerPage));
}

void show_categories(AppState& state) {
  // Back from a category's places, its row is selected again.
  const std::optional<std::string> from =
      state.lists.kind == ListKind::CategoryPlaces ? std::optional(state.lists.category_word) : std::nullopt;
  show_screen(state, Screen::NearbyPlaces);
  state.lists.categories.clear();
  for (const CategoryRow& row : map_category_rows(state)) state.lists.categories.emplace_back(row.word);
  // Set only after the old kind was read above; set earlier, the way back to the category just
  // left would be lost.
  state.lists.kind = ListKind::Categories;
  state.lists.rows.clear();
  // With no earlier category, or one that is no longer offered, found is the end and the picker
  // opens on its first row.
  const auto found = from ? std::find(state.lists.categories.begin(), state.lists.categories.end(), *from)
                          : state.lists.categories.end();
  const std::size_t index = found == state.lists.categories.end()
                                ? 0
                                : static_cast<std::size_t>(found - state.lists.categories.begin());
  state.lists.page = index / kRowsPerPage;
  fill_list(state);
  if (index > 0)
    state.window->set_list_selection(state.controls.places_list, static_cast<int>(index % kRowsPerPage));
  state.window->set_focus(state.controls.places_list);
  announce(state, "Categories. Use Up and Down across pages, then Enter to open a list of places.");
}

void show_category_places(AppState& state) {
  // The selected index is looked up in lists.categories, which matches what is on show only while
  // the picker is the current list.
  if (state.lists.kind != ListKind::Categories) return;
  const std::optional<std::size_t> selected = selected_row_index(state);
  if (!selected) return;
  const std::string word = state.lists.categories[*selected];
  state.lists.category_word = word;
  show_screen(state, Screen::NearbyPlaces);

  // The old rows are moved into the call, so state.lists.rows must not be read again until
  // show_rows has stored the result.
  show_rows(state, ListKind::CategoryPlaces,
            category_place_rows(state.area, word, state.walk.lat, state.walk.lon, state.walk.heading,
                                map_index(state), std::move(state.lists.rows)));
  state.window->set_focus(state.controls.places_list);
  announce(state, word + ": " + places_text(state.lists.rows.size()) +
                      ", nearest first. Up and Down browse across pages; Enter jumps; Ctrl+Enter routes.");
  // The cue for the nearest place sounds only with speech on and the window in front; the last
  // test also guards front(), which must not be called on an empty vector.
  if (!state.speech.muted && state.window->is_foreground() && !state.lists.rows.empty()) {
    preview_selected_place(state, state.lists.rows.front().lat, state.lists.rows.front().lon);
  }
}

void show_all_pois(AppState& state) {
  state.lists.kind = ListKind::AllPois;
  state.lists.rows = all_place_rows(state.area, state.walk.lat, state.walk.lon, state.walk.heading,
                                    map_index(state), std::move(state.lists.rows));
  state.lists.page = 0;
  show_screen(state, Screen::NearbyPlaces);
  fill_list(state);
  state.window->set_focus(state.controls.places_list);
  announce(state, "All POIs: " + places_text(state.lists.rows.size()) +
                      ", nearest first. Up and Down browse across pages; Enter jumps; Ctrl+Enter or G "
                      "routes. Backspace returns to walking.");
}

void show_directional_places(AppState& state, bool ahead) {
  state.lists.directional_ahead = ahead;
  show_screen(state, Screen::NearbyPlaces);
  // The same index serves both the choice of places and the building of their rows, so the two
  // work from the same view of the area.
  const AreaIndex& area_index = map_index(state);
  const std::vector<std::size_t> kept = directional_place_indices(state.area, state.walk.lat, state.walk.lon,
                                                                  state.walk.heading, ahead, &area_index);
  show_rows(state, ListKind::DirectionalPlaces,
            place_rows(kept, state.area, state.walk.lat, state.walk.lon, state.walk.heading, &area_index));
  const std::string title = ahead ? "Ahead of me" : "Around me";
  // The empty list has the focus too, so that Backspace goes back to
  // walking rather than undoing a step.
  state.window->set_focus(state.controls.places_list);
  if (state.lists.rows.empty()) {
    announce(state, title + (ahead ? ": Nothing named ahead. Turn to face another way, or try Around me; "
                                     "Nearby lists every mapped feature. Backspace returns to walking."
                                   : ": Nothing named nearby. Nearby lists every mapped feature. Backspace "
                                     "returns to walking."));
    return;
  }
  announce(state, title + ": " + places_text(state.lists.rows.size()) +
                      ". Use Up and Down to explore across pages; Enter jumps; Ctrl+Enter routes. "
                      "Backspace returns to walking.");
}

void preview_selected_row(AppState& state) {
  // The kind is checked before indexing: on the category picker a row can be selected while
  // lists.rows is empty.
  if (!is_place_list(state.lists.kind) || state.speech.muted) return;
  if (const std::optional<std::size_t> i = selected_row_index(state)) {
    const ListRow& row = state.lists.rows[*i];
    preview_selected_place(state, row.lat, row.lon);
  }
}

}  // namespace vl::ui
