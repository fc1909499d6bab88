#pragma once

// The Route button and screen, Ctrl+Enter (G) on a list row, and the first
// projection of a restored route.

namespace vl::ui {

struct AppState;
struct RouteFeature;
struct WalkFeature;

// The followed route's directions, else the search for a destination.
void open_route_screen(AppState& state);
// A walking route to the selected row; on the picker, the category's places.
void route_to_selection(AppState& state);
// Where the position lies along a restored route.
void project_route_progress(const WalkFeature& walk, RouteFeature& routes);

}  // namespace vl::ui
