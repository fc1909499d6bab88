/*
 * Fills the places list one page at a time, maps the selected line back to a row, and builds the
 * rows of places seen from a position. The list kind decides where rows come from: the picker's
 * words, the option table or the stored rows. Counting, filling and selecting share that choice
 * and the page number, so they must agree on it. The row builders skip address points and drop
 * rows that read like an earlier one, either over an area sorted by distance or over indices in a
 * given order.
 */
#include "app/lists.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/map_index.hpp"
#include "app/option_rows.hpp"
#include "app/speech.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "map/alike_places.hpp"
#include "map/area_index.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"

namespace vl::ui {
namespace {

// The picker omits only words that no place has.
std::size_t category_count(const AppState& state, std::string_view word) {
  // A word without a row here counts as 0 rather than failing, so the picker can still show it.
  for (const CategoryRow& row : map_category_rows(state)) {
    if (row.word == word) return row.count;
  }
  return 0;
}

// The text of row i of the current kind.
std::string row_text(const AppState& state, const std::vector<std::string>& options, std::size_t i) {
  switch (state.lists.kind) {
    case ListKind::Categories: {
      const std::string& word = state.lists.categories[i];
      return word + " (" + counted(category_count(state, word), "place", "places") + ")";
    }
    case ListKind::Options:
      return options[i];
    default:
      return state.lists.rows[i].label;
  }
}

}  // namespace

bool is_place_list(ListKind kind) {
  return kind == ListKind::CategoryPlaces || kind == ListKind::AllPois || kind == ListKind::DirectionalPlaces;
}

// Rounds up, and an empty list still has one page: 0 rows give 1, 10 give 1, and 11 give 20 / 10 =
// 2. Callers may therefore subtract 1 from the result without wrapping below zero.
std::size_t page_count(std::size_t rows) {
  return std::max<std::size_t>(1, (rows + kRowsPerPage - 1) / kRowsPerPage);
}

std::size_t list_row_count(const ListsFeature& lists) {
  switch (lists.kind) {
    case ListKind::Categories:
      return lists.categories.size();
    case ListKind::Options:
      return option_row_table().size();
    default:
      return lists.rows.size();
  }
}

// Needs kind, page and the rows of that kind set beforehand. With 23 rows and page 5 there are 3
// pages, so the page becomes 2, first is 20 and end is 23; the label then says 21–23 of 23, page 3
// of 3. The clamped page is stored, since selected_row_index counts from it.
void fill_list(AppState& state) {
  const std::size_t n = list_row_count(state.lists);
  const std::size_t pages = page_count(n);
  state.lists.page = std::min<std::uint64_t>(state.lists.page, pages - 1);
  const std::size_t first = static_cast<std::size_t>(state.lists.page) * kRowsPerPage;
  const std::size_t end = std::min(n, first + kRowsPerPage);

  // The screen was shown before its list was chosen.
  set_control_text(state, state.controls.title_label, screen_heading(state.lists));
  set_control_text(state, Control::ListLabel,
                   std::string(list_title(state.lists)) + ": " + format_uint(n == 0 ? 0 : first + 1) +
                       "\u2013" + format_uint(end) + " of " + format_uint(n) + ", page " +
                       format_uint(state.lists.page + 1) + " of " + format_uint(pages));

  // Built once for the whole page, and only for the options list; row_text reads it by row index.
  const std::vector<std::string> options =
      state.lists.kind == ListKind::Options ? option_rows(state.settings) : std::vector<std::string>{};
  UiWindow& window = *state.window;
  window.list_reset(state.controls.places_list);
  for (std::size_t i = first; i < end; ++i)
    window.list_add(state.controls.places_list, row_text(state, options, i));
  // An empty page has no row 0 to select.
  if (end > first) window.set_list_selection(state.controls.places_list, 0);
  window.set_enabled(state.controls.previous_page_button, state.lists.page > 0);
  window.set_enabled(state.controls.next_page_button, state.lists.page + 1 < pages);
}

std::optional<std::size_t> selected_row_index(const AppState& state) {
  const int r = state.window->list_selection(state.controls.places_list);
  // Tested while still signed: a negative selection cast to size_t would become a huge index.
  if (r < 0 || r >= static_cast<int>(kRowsPerPage)) return std::nullopt;
  const std::size_t i =
      static_cast<std::size_t>(r) + static_cast<std::size_t>(state.lists.page) * kRowsPerPage;
  // Row 3 of page 2 is index 23. On a short last page that can lie past the end, so the result is
  // checked against the list kind's own count before anyone indexes with it.
  if (i >= list_row_count(state.lists)) return std::nullopt;
  return i;
}

bool list_holds_destinations(ListKind kind) { return kind == ListKind::SearchResults || is_place_list(kind); }

bool list_shown(const ListsFeature& lists) {
  switch (lists.screen) {
    case Screen::Search:
    case Screen::NearbyPlaces:
    case Screen::SavedPlaces:
    case Screen::StreetPreview:
      return true;
    default:
      return false;
  }
}

std::optional<ListRow> selected_destination_row(const AppState& state) {
  // Street Preview rows are road ends with a position too.
  if (!list_holds_destinations(state.lists.kind) && state.lists.kind != ListKind::RoadChoices)
    return std::nullopt;
  // A hidden list keeps its old selection; it no longer speaks of here.
  if (!list_shown(state.lists)) return std::nullopt;
  const std::optional<std::size_t> i = selected_row_index(state);
  if (!i) return std::nullopt;
  // The kinds let through above are counted by rows.size(), so the index just checked is valid for
  // rows.
  return state.lists.rows[*i];
}

bool rows_read_alike(const ListRow& a, const ListRow& b) { return reads_alike(a.label, b.label); }

ListRow place_row(const Area& area, std::size_t index, double lat, double lon, double heading,
                  const AreaIndex* area_index) {
  const Place& place = area.places[index];
  std::string name =
      area_index != nullptr ? area_index->own_label(area, index) : place_own_label(area, index);
  // The label copies the name before the return moves it into the row; the name stays apart so
  // that a destination is not called by its distance and direction.
  std::string label = name + place_seen_from(place, lat, lon, heading);
  return {std::move(label), place.point.lat, place.point.lon, std::move(name)};
}

namespace {

// Rows read alike only at one distance as said: whole metres a metre apart
// at most, or both "here".
constexpr double kReadAlikeBandM = std::max(1.0, kHereRadiusM);

// place_rows over places_by_distance, kept to the places keep accepts that
// are rows of their list (`mark`), with the distances and the trigonometry
// of each latitude measured once.
template <class Keep>
std::vector<ListRow> rows_nearest_first(const Area& area, double lat, double lon, double heading,
                                        const AreaIndex& area_index, std::vector<ListRow>&& recycled,
                                        std::uint8_t mark, Keep&& keep) {
  // Works in four passes: measure the accepted places, sort them by distance, write their rows in
  // storage order, then drop repeats. distance_m, trig, marks and row_of are indexed by place,
  // while order and rows are indexed by rank; mixing the two gives a place another's distance.
  const std::size_t n = area.places.size();
  const std::span<const LatitudeTrig> trig = area_index.place_latitude_trig(area);
  const std::span<const std::uint8_t> marks = area_index.row_marks();
  const LocalFrame frame(Point{lat, lon});
  std::vector<double> distance_m(n);
  std::vector<KeyedIndex> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Place& place = area.places[i];
    if ((marks[i] & mark) == 0 || !keep(place)) continue;
    const double d = frame.distance_m(place.point.lat, place.point.lon, trig[i].cos);
    // Set for accepted places only. Later passes read it solely for places that are in order, so
    // the zeros of the others are not taken for distances.
    distance_m[i] = d;
    order.push_back({distance_order_key(d), i});
  }
  sort_keyed_indices(order);
  // Labelled in the order the places are stored, which reads them one after
  // another, each straight into its row.
  constexpr std::size_t kUnlisted = std::numeric_limits<std::size_t>::max();
  // The inverse of order: if the sorted places are 7, 2, 5, then row_of[7] is 0, row_of[2] is 1
  // and row_of[5] is 2. The loop below meets places 2, 5, 7 and writes rows 1, 2, 0.
  std::vector<std::size_t> row_of(n, kUnlisted);
  for (std::size_t r = 0; r < order.size(); ++r) row_of[order[r].index] = r;
  // The list shown before lends its storage: its rows go back to the
  // allocator just before these are made, which then takes the same blocks.
  std::vector<ListRow> rows = std::move(recycled);
  // Clearing before resizing makes every row start empty; the labels are appended to, so old text
  // left in a row would stay in front of the new.
  rows.clear();
  rows.resize(order.size());
  const BearingFrom from(Point{lat, lon});
  std::string seen;
  for (std::size_t i = 0; i < n; ++i) {
    if (row_of[i] == kUnlisted) continue;
    const Place& place = area.places[i];
    const std::string& name = area_index.own_label(area, i);
    // One buffer serves all places, and clear usually leaves its storage in place for the next.
    seen.clear();
    append_place_seen_at(seen, place.point, trig[i], distance_m[i], from, heading);
    ListRow& row = rows[row_of[i]];
    row.label.reserve(name.size() + seen.size());
    row.label += name;
    row.label += seen;
    row.lat = place.point.lat;
    row.lon = place.point.lon;
    row.name = name;
  }
  // Nearest first, a row that reads as an earlier one lies at most the
  // band farther: only those few are compared.
  std::size_t kept = 0;
  std::vector<double> kept_m;
  kept_m.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // order is not compacted with rows, so r still finds the right place after rows have been
    // dropped.
    const double d = distance_m[order[r].index];
    bool repeated = false;
    // Goes back from the last kept row and stops at the first one beyond the band, which works
    // because kept_m never decreases. With a band of 1 m and a row at 50 m, only rows kept from 49
    // m on are compared. The test of k comes before its decrement, so kept_m[0] is the last one
    // read.
    for (std::size_t k = kept; k-- > 0 && kept_m[k] >= d - kReadAlikeBandM;) {
      if (rows_read_alike(rows[k], rows[r])) {
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    // Closes the gap left by dropped rows. Until one is dropped, kept equals r, and moving a row
    // onto itself could lose its strings.
    if (kept != r) rows[kept] = std::move(rows[r]);
    kept_m.push_back(d);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

}  // namespace

std::vector<ListRow> all_place_rows(const Area& area, double lat, double lon, double heading,
                                    const AreaIndex& area_index, std::vector<ListRow>&& recycled) {
  // Addresses are refused here as well as by the mark test, which looks only at the bit passed in.
  return rows_nearest_first(area, lat, lon, heading, area_index, std::move(recycled), kRowOfListed,
                            [](const Place& place) { return place.kind != "address"; });
}

std::vector<ListRow> category_place_rows(const Area& area, std::string_view word, double lat, double lon,
                                         double heading, const AreaIndex& area_index,
                                         std::vector<ListRow>&& recycled) {
  // The word for all places has its own mark, because which rows fold together depends on the
  // places they are listed among.
  return rows_nearest_first(area, lat, lon, heading, area_index, std::move(recycled),
                            word == kAllPlaces ? kRowOfAll : kRowOfCategory,
                            [&](const Place& place) { return place_in_category(place, word); });
}

std::vector<ListRow> place_rows(std::span<const std::size_t> indices, const Area& area, double lat,
                                double lon, double heading, const AreaIndex* area_index) {
  std::vector<std::uint8_t> storage;
  const std::span<const std::uint8_t> marks = place_row_marks(area, area_index, storage);
  std::vector<ListRow> rows;
  std::vector<std::size_t> heard;  // heard_hash of each row kept
  rows.reserve(indices.size());
  for (std::size_t index : indices) {
    if (area.places[index].kind == "address" || (marks[index] & kRowOfListed) == 0) continue;
    ListRow row = place_row(area, index, lat, lon, heading, area_index);
    const std::size_t hash = heard_hash(row.label);
    bool repeated = false;
    // The given order need not be by distance, so each row is compared with all kept ones instead
    // of a band. The hash spares most full comparisons, but it must be equal for any two labels
    // that read alike, or a repeat would slip through.
    for (std::size_t k = 0; k < rows.size() && !repeated; ++k)
      repeated = heard[k] == hash && rows_read_alike(rows[k], row);
    if (repeated) continue;
    rows.push_back(std::move(row));
    // Pushed together with the row, so that heard[k] belongs to rows[k].
    heard.push_back(hash);
  }
  return rows;
}

}  // namespace vl::ui
