// The route handlers of the message loop and start-up: the Route button and
// screen, Ctrl+Enter (G) on a list row, and the first projection of a
// restored route.

#include "screens/route_screen.hpp"

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/screens.hpp"
#include "app/speech.hpp"
#include "explore/walking_route.hpp"
#include "navigation/following.hpp"
#include "screens/place_lists.hpp"
#include "screens/search_screen.hpp"

namespace vl::ui {

void open_route_screen(AppState& state) {
  if (!state.routes.active) {
    open_search(state, true);
    announce(state, "Search for a route destination.");
    return;
  }
  explore::show_route_directions(state);
}

void route_to_selection(AppState& state) {
  if (state.lists.kind == ListKind::Categories) {
    show_category_places(state);
    return;
  }
  const std::optional<ListRow> row = selected_destination_row(state);
  if (!row) {
    announce(state, "Select a destination first. Ctrl+D searches for a destination.");
    return;
  }
  explore::plan_walking_route(state, RouteDestination{row->destination_name(), Point{row->lat, row->lon}});
}

void project_route_progress(const WalkFeature& walk, RouteFeature& routes) {
  if (!routes.active) return;
  routes.active->progress_m = project_onto_route(routes.active->route, walk.lat, walk.lon, 0.0).along_m;
}

}  // namespace vl::ui
