#pragma once

// The places list: one list box that shows one kind of rows at a time, ten
// rows a page, with its label and page buttons; what Enter does with the
// selected row; and the place lists that fill it. The seams the message loop
// calls (fill_list, change_page, selected_row_index, activate_selection,
// show_...) are declared in handlers.hpp.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/records.hpp"
#include "ui/list_kind.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::size_t kRowsPerPage = 10;

inline constexpr std::string_view kChooseResultFirst = "Choose a result first.";
inline constexpr std::string_view kChooseRoadFirst = "Choose a road first.";

// max(1, ceil(rows / 10)).
std::size_t page_count(std::size_t rows);

// The rows of the list kind in force: the picker rows, the ten option rows,
// or `list_rows`.
std::size_t list_row_count(const AppState& state);

// "Search results" (or "Saved places" on that screen), "Categories", ...
std::string_view list_title(const AppState& state);

// Whether the list holds destinations: search results, saved places or
// places. The picker and the options list do not, and their rows must never
// be taken for places (`list_rows` may still hold the previous list there).
bool list_holds_destinations(ListKind kind);

// The selected row as a destination, for every handler that takes one from
// the list (jump, route, drive tour, place description): none on the picker
// or the options list, and none without a selection. A Street Preview row
// is its road end.
std::optional<ListRow> selected_destination_row(const AppState& state);

// Enter on a category of the picker: its places, nearest first.
void show_category_places(AppState& state);

// One row per index, in the given order, labelled as seen from the
// position; address points are skipped.
std::vector<ListRow> place_rows(std::span<const std::size_t> indices, const Area& area, double lat,
                                double lon, double heading);

// The compass quadrant of an absolute bearing: 0 north (from 315 up to 45),
// 1 east, 2 south, 3 west.
std::size_t compass_quadrant(double bearing);

// Ahead of me: the five nearest that pass the ahead filter. Around me: the
// nearest in each compass quadrant by absolute bearing, north, east, south,
// west.
std::vector<std::size_t> directional_place_indices(const Area& area, double lat, double lon, double heading,
                                                   bool ahead);

// The cue toward a row of the list: the crossing cue when a crossing of the
// area lies exactly there, the place cue otherwise.
void preview_selected_place(AppState& state, double lat, double lon);

}  // namespace vl::ui
