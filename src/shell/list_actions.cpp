/*
 * Carries out two actions on the focused lists: turning to another page and acting on the selected
 * row. Both work directly on AppState and its window and speak their result. Page turning serves
 * the route's directions and the places list, each with its own page number; activation branches
 * on the kind of list, and a place ends either in a jump within a map already held or in a request
 * for its neighbourhood.
 */
#include "shell/list_actions.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "app/speech.hpp"
#include "common/format.hpp"
#include "explore/describe.hpp"
#include "explore/moving.hpp"
#include "explore/street_preview.hpp"
#include "explore/walking_route.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "screens/options.hpp"
#include "screens/place_lists.hpp"
#include "screens/search_screen.hpp"

namespace vl::ui {

void change_page(AppState& state, int delta, bool select_last) {
  const bool directions = state.lists.screen == Screen::RouteDirections;
  const std::size_t n = directions ? explore::directions_count(state.routes) : list_row_count(state.lists);
  std::uint64_t& page = directions ? state.lists.directions_page : state.lists.page;
  // Signed arithmetic lets page 0 with delta -1 become -1 and be clamped to 0 instead of wrapping.
  // The clamp needs last to be at least 0.
  const std::int64_t last = static_cast<std::int64_t>(page_count(n)) - 1;
  const std::int64_t wanted = std::clamp(static_cast<std::int64_t>(page) + delta, std::int64_t{0}, last);
  // At either end nothing is refilled, focused or spoken.
  if (static_cast<std::uint64_t>(wanted) == page) return;

  // Stored before the fill, which is given only the state.
  page = static_cast<std::uint64_t>(wanted);
  const Control list = directions ? state.controls.directions_list : state.controls.places_list;
  if (directions) {
    explore::fill_directions(state);
  } else {
    fill_list(state);
  }
  // Counted after the fill, so this is the new page's last row: Up from a first row continues just
  // above it.
  if (select_last) state.window->set_list_selection(list, state.window->list_count(list) - 1);
  state.window->set_focus(list);

  // With 20 rows to a page, page index 2 of 45 rows starts at 40 and is spoken as 41 to 45 of 45.
  const std::uint64_t first = page * kRowsPerPage;
  announce(state, "Page " + format_uint(page + 1) + " of " + format_int(last + 1) + ". " +
                      format_uint(first + 1) + " to " +
                      format_uint(std::min<std::uint64_t>(n, first + kRowsPerPage)) + " of " +
                      format_uint(n) + ".");
}

namespace {

// The map in use or one of the earlier maps, which a move takes up again;
// in Google mode the Google neighbourhood in use.
bool in_maps_held(const AppState& state, double lat, double lon) {
  // Google mode does not search the earlier maps.
  if (state.settings.google_mode)
    return !holds_no_map(state.area, true) && state.area.version == kGoogleAreaVersion &&
           area_covers(state.area, lat, lon);
  return area_covers(state.area, lat, lon) ||
         std::any_of(state.previous_areas.begin(), state.previous_areas.end(),
                     [&](const Area& area) { return area_covers(area, lat, lon); });
}

}  // namespace

void activate_selection(AppState& state) {
  switch (state.lists.kind) {
    case ListKind::Categories:
      show_category_places(state);
      return;
    case ListKind::RoadChoices:
      explore::take_road_choice(state);
      return;
    case ListKind::Options:
      change_option(state, +1);
      return;
    case ListKind::CategoryPlaces:
    case ListKind::AllPois:
    case ListKind::DirectionalPlaces:
    case ListKind::SearchResults:
      break;
  }
  // The four kinds of places meet here; without a selected row the user is told to choose one.
  const std::optional<ListRow> row = selected_destination_row(state);
  if (!row) {
    announce(state, kChooseResultFirst);
    return;
  }
  // Taken before a jump or a request can change the state.
  std::string name =
      state.lists.kind == ListKind::SearchResults ? search_row_name(*row) : arrival_name(state, *row);
  if (state.lists.kind == ListKind::SearchResults &&
      !(state.lists.screen == Screen::Search && in_maps_held(state, row->lat, row->lon))) {
    // The name is kept only when this call started the request, so one already in flight does not
    // get it.
    const bool was_free = !state.requests.in_flight;
    submit_request(state, request::LoadNeighborhood{NeighborhoodTarget{
                              row->destination_name(), Point{row->lat, row->lon}, row->area_file}});
    if (was_free && state.requests.in_flight) state.search.jump_name = std::move(name);
    return;
  }
  // A place of the map in use is reached in it, offline and with the
  // earlier maps kept.
  if (!explore::jump_to(state, row->lat, row->lon, state.walk.heading)) return;
  // Reached only after a successful jump; otherwise the list stays on show.
  show_screen(state, Screen::Explore);
  state.window->set_focus(state.controls.walk_button);
  explore::say_arrival(state, name);
}

}  // namespace vl::ui
