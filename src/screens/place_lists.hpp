#pragma once

// The lists of places on the places list: the category picker and its places,
// All POIs, Around me and Ahead of me, the saved places, and the cue toward
// a selected place.

#include <cstddef>
#include <vector>

#include "map/records.hpp"

namespace vl::ui {

struct AppState;

void show_categories(AppState& state);
// Enter on a category of the picker: its places, nearest first.
void show_category_places(AppState& state);
void show_all_pois(AppState& state);
// Ahead of me (ahead) or Around me.
void show_directional_places(AppState& state, bool ahead);
void show_saved_places(AppState& state);
// The saved places shown again after B there, the newest one selected.
void refresh_saved_places(AppState& state);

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

// The cue toward the selected row, when a place list shows one.
void preview_selected_row(AppState& state);

}  // namespace vl::ui
