#pragma once

// Planning, accepting and following a walking route: the request to the
// worker (or the demo's own local route), the route screen's directions
// list, and what a move says about its progress along the route. The route
// screen's buttons and Ctrl+Enter are the screens' (screens/route_screen.hpp).

#include <cstddef>
#include <optional>
#include <string>

#include "navigation/route.hpp"
#include "navigation/route_destination.hpp"

namespace vl {
struct Area;
}

namespace vl::ui {
struct AppState;
struct RouteFeature;
struct WalkFeature;
}  // namespace vl::ui

namespace vl::explore {

using ui::AppState;
using ui::RouteFeature;
using ui::WalkFeature;

inline constexpr double kOffRouteM = 30.0;

// Asks the worker for the route, or in the demo neighbourhood builds it at
// once; refused while another request is in flight.
void plan_walking_route(AppState& state, RouteDestination destination);

// The demo's own route from the position to the destination: along the
// nearest street, through the centre when the destination lies on the
// other street. The refusal or build_route's failure text otherwise.
Result<Route> demo_walking_route(const Area& area, const WalkFeature& walk,
                                 const RouteDestination& destination);

// Number of instructions of the followed route; 0 without one.
std::size_t directions_count(const RouteFeature& routes);

// The directions list and its label for `directions_page`, pulled back to
// the last page when it lies beyond it; nothing without a route.
void fill_directions(AppState& state);
// A planned route replaces the followed one, and its directions show.
void accept_walking_route(AppState& state, Route route);
void drop_walking_route(AppState& state);
// The directions screen of the followed route, from its first page.
void show_route_directions(AppState& state);
// What a move along the followed route adds to the walking speech: leaving
// or rejoining it, the maneuvers reached and the arrival. After a `jump`,
// landing on the destination itself is the arrival.
std::optional<std::string> route_progress_text(const WalkFeature& walk, RouteFeature& routes,
                                               bool jump = false);
// T with a walking route: where the route starts before it is first joined,
// the destination's distance and direction after the arrival away from the
// route's end, else `next_instruction`.
std::string route_instruction_text(const WalkFeature& walk, const RouteFeature& routes);
// Whether the arrival at the route's end was spoken and the walker has not
// gone back along the route since.
bool walking_route_done(const RouteFeature& routes);

}  // namespace vl::explore
