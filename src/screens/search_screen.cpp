#include "screens/search_screen.hpp"

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/speech.hpp"
#include "common/ascii.hpp"
#include "common/format.hpp"
#include "common/unicode_text.hpp"
#include "map/categories.hpp"

namespace vl::ui {

bool is_blank_query(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::vector<SearchResult> mapped_address_results(const Area& area, std::string_view text) {
  std::vector<SearchResult> results;
  const std::string_view head = trim_unicode_white_space(text.substr(0, text.find(',')));
  if (head.empty() || head.front() < '0' || head.front() > '9') return results;
  for (const Place& place : area.places) {
    if (place_group_name(place) == "Addresses" && ascii_iequals(place.name, head)) {
      results.push_back({place.name + " (mapped in current neighborhood)", place.point});
    }
  }
  return results;
}

std::string search_results_text(std::size_t count, bool destination_search) {
  const std::size_t pages = page_count(count);
  std::string text = format_uint(count) + " results in " + format_uint(pages) + " pages. ";
  if (count == 0) {
    text += "No matching numbered address or place found. Try a different spelling or nearby address.";
  } else if (destination_search) {
    text +=
        "Enter plans a walking route from your current position. Page Up and Page Down browse more results.";
  } else {
    text +=
        "Enter moves here; Ctrl+Enter plans a walking route here. Use Page Up and Page Down for more "
        "results.";
  }
  return text;
}

void open_search(AppState& state, bool destination) {
  state.destination_search = destination;
  state.list_kind = ListKind::SearchResults;
  state.list_rows.clear();
  state.list_page = 0;
  show_screen(state, Screen::Search);
  fill_list(state);
  state.window->set_focus(state.search_edit);
  state.window->select_all(state.search_edit);
}

void submit_search(AppState& state) {
  std::string text = state.window->text(state.search_edit);
  if (is_blank_query(text)) {
    announce(state, kEmptySearchText);
    return;
  }
  std::vector<SearchResult> mapped = mapped_address_results(state.area, text);
  if (!mapped.empty()) {
    show_search_results(state, std::move(mapped));
    return;
  }
  submit_request(state, request::SearchPlaces{std::move(text), Point{state.lat, state.lon}});
}

void show_search_results(AppState& state, std::vector<SearchResult> results) {
  show_screen(state, Screen::Search);
  state.list_kind = ListKind::SearchResults;
  state.list_rows.clear();
  state.list_rows.reserve(results.size());
  for (SearchResult& result : results)
    state.list_rows.push_back({std::move(result.name), result.point.lat, result.point.lon});
  state.list_page = 0;
  fill_list(state);
  if (!state.list_rows.empty()) state.window->set_focus(state.places_list);
  announce(state, search_results_text(state.list_rows.size(), state.destination_search));
}

}  // namespace vl::ui
