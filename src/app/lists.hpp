#pragma once

// The places list: one list box that shows one kind of rows at a time, ten
// rows a page, with its label and page buttons, and the selected row. What
// Enter does with a row is the shell's (shell/list_actions.hpp); the lists
// that fill it are the features'.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/list_kind.hpp"
#include "map/records.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::ui {

struct AppState;
struct ListsFeature;

inline constexpr std::size_t kRowsPerPage = 10;

inline constexpr std::string_view kChooseResultFirst = "Choose a result first.";
inline constexpr std::string_view kChooseRoadFirst = "Choose a road first.";

// max(1, ceil(rows / 10)).
std::size_t page_count(std::size_t rows);

// The rows of the list kind in force: the picker rows, the ten option rows,
// or `list_rows`.
std::size_t list_row_count(const ListsFeature& lists);

// The words of the list the user chose: "Search results" (or "Saved
// places" on that screen), "Nearby" for the category picker, the category,
// "Around me", ...; the list label starts with them.
std::string_view list_title(const ListsFeature& lists);

// The title label's words: a list screen is named by its list, any other
// screen by its title.
std::string_view screen_heading(const ListsFeature& lists);

// Category places, All POIs and the directional places.
bool is_place_list(ListKind kind);

// Whether the list holds destinations: search results, saved places or
// places. The picker and the options list do not, and their rows must never
// be taken for places (`list_rows` may still hold the previous list there).
bool list_holds_destinations(ListKind kind);

// Whether the screen shows the places list with its rows (search results,
// nearby places, saved places, Street Preview).
bool list_shown(const ListsFeature& lists);

// The selected row as a destination, for every handler that takes one from
// the list (jump, route, drive tour, place description, beacon): none on the
// picker or the options list, none while the list is hidden and none
// without a selection. A Street Preview row is its road end.
std::optional<ListRow> selected_destination_row(const AppState& state);

// Shows the page in force of the list kind in force: the label, the rows,
// the first row selected and the page buttons (the page is clamped).
void fill_list(AppState& state);

// The selected row of the places list over all pages, none without one.
std::optional<std::size_t> selected_row_index(const AppState& state);

// Whether two rows read the same (reads_alike of their labels): a list
// shows the first of them only.
bool rows_read_alike(const ListRow& a, const ListRow& b);

// The row of the place at `index`, labelled as seen from the position and
// named by the place's own label.
// With the area's index, the own label is the one kept with the index.
ListRow place_row(const Area& area, std::size_t index, double lat, double lon, double heading,
                  const AreaIndex* area_index = nullptr);

// One row per index, in the given order, labelled as seen from the
// position; address points, places that fold into another
// (alike_place_marks) and rows that read as an earlier one are skipped.
std::vector<ListRow> place_rows(std::span<const std::size_t> indices, const Area& area, double lat,
                                double lon, double heading, const AreaIndex* area_index = nullptr);
// The same over places_by_distance with the area's index: every place but
// the address points, or the places of a category (place_in_category),
// folded among themselves.
// `recycled` (the list shown before, or nothing) lends its storage.
std::vector<ListRow> all_place_rows(const Area& area, double lat, double lon, double heading,
                                    const AreaIndex& area_index, std::vector<ListRow>&& recycled = {});
std::vector<ListRow> category_place_rows(const Area& area, std::string_view word, double lat, double lon,
                                         double heading, const AreaIndex& area_index,
                                         std::vector<ListRow>&& recycled = {});

}  // namespace vl::ui
