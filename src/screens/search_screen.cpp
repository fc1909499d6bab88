/*
 * Carries a place search from the typed text to the spoken list of results. submit_search answers
 * from the loaded area's address points when it can and otherwise sends a request, whose answer
 * comes in through search_results_arrived. That either shows it at once or keeps it in
 * search.waiting_results for open_search. Results reach the list through show_search_results,
 * which makes the rows and speaks their count. search.destination is the purpose of the screen
 * now, search.sent_destination that of the last request, and the two must agree before a waiting
 * answer is shown.
 */
#include "screens/search_screen.hpp"

#include <algorithm>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/lists.hpp"
#include "app/requests.hpp"
#include "app/speech.hpp"
#include "common/ascii.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/unicode_text.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl::ui {

bool is_blank_query(std::string_view text) { return trim_unicode_white_space(text).empty(); }

std::vector<SearchResult> mapped_address_results(const Area& area, std::string_view text) {
  std::vector<SearchResult> results;
  // Without a comma, find gives npos and substr takes the whole text. The head must equal the
  // whole place name: "12 High Street, Oldtown" looks for "12 High Street", while "12 High" does
  // not find it.
  const std::string_view head = trim_unicode_white_space(text.substr(0, text.find(',')));
  if (head.empty() || head.front() < '0' || head.front() > '9') return results;
  for (const Place& place : area.places) {
    if (place_group_name(place) == "Addresses" && ascii_iequals(place.name, head)) {
      results.push_back({place.name + std::string(kMappedSuffix), place.point});
    }
  }
  return results;
}

std::string search_results_text(std::size_t count, bool destination_search) {
  const std::size_t pages = page_count(count);
  std::string text = counted(count, "result", "results") + " in " + counted(pages, "page", "pages") + ". ";
  const bool more_pages = pages > 1;
  if (count == 0) {
    text += "No matching numbered address or place found. Try a different spelling or nearby address.";
  } else if (destination_search) {
    text += "Enter plans a walking route from your current position.";
    if (more_pages) text += " Page Up and Page Down browse more results.";
  } else {
    text += "Enter moves here; Ctrl+Enter plans a walking route here.";
    if (more_pages) text += " Use Page Up and Page Down for more results.";
  }
  return text;
}

std::string search_ready_text(std::size_t count, bool destination_search) {
  if (count == 0) return "The search found no matching numbered address or place.";
  return counted(count, "search result is", "search results are") + " ready; " +
         (destination_search ? "Ctrl+D" : "Ctrl+F") + (count == 1 ? " shows it." : " shows them.");
}

std::string distance_words(double metres) {
  // 999.5 is where whole metres would round up to 1000, so 999.4 reads as 999 metres and 999.5
  // goes on to kilometres as 1.0. The negated test also keeps NaN in this branch.
  if (!(metres >= 999.5)) return counted(format_fixed(metres, 0), "metre", "metres");
  const double km = metres / 1000.0;
  // 9.95 is where one decimal would round up to 10.0: 9.94 reads as 9.9, and 9.96 as 10.
  return counted(format_fixed(km, km < 9.95 ? 1 : 0), "kilometre", "kilometres");
}

std::vector<ListRow> search_rows(std::vector<SearchResult> results, const Point& from) {
  std::vector<SearchResult> kept;
  kept.reserve(results.size());
  for (SearchResult& result : results) {
    // Only kept results are compared. With three of one name in a line, 4 m apart, the second is
    // dropped and the third stays, as it lies 8 m from the first.
    const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const SearchResult& k) {
      return k.name == result.name && haversine_m(k.point, result.point) <= kSameSpotM;
    });
    if (!repeated) kept.push_back(std::move(result));
  }
  std::vector<ListRow> rows;
  rows.reserve(kept.size());
  for (SearchResult& result : kept)
    rows.push_back(
        {std::move(result.name), result.point.lat, result.point.lon, {}, std::move(result.area_file)});
  return rows_told_apart(std::move(rows), from);
}

std::vector<ListRow> rows_told_apart(std::vector<ListRow> rows, const Point& from) {
  std::vector<std::string> names;
  names.reserve(rows.size());
  // The names are copied first because the loop lengthens the labels. Counted on the live labels,
  // the last of two alike rows would look unique and get no distance.
  for (const ListRow& row : rows) names.push_back(row.label);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto alike = std::count(names.begin(), names.end(), names[i]);
    // Without a valid position there is no distance to tell, so rows that share a name keep it
    // unchanged.
    if (alike > 1 && is_valid(from)) {
      const Point at{rows[i].lat, rows[i].lon};
      rows[i].label += ", " + distance_words(haversine_m(from, at)) + " " +
                       std::string(compass_name(initial_bearing(from, at)));
      rows[i].name = names[i];
    }
  }
  return rows;
}

std::string search_row_name(const ListRow& row) {
  std::string_view name = row.destination_name();
  if (name.ends_with(kMappedSuffix)) name.remove_suffix(kMappedSuffix.size());
  return std::string(name);
}

void open_search(AppState& state, bool destination) {
  // A screen reader names the field by its label when the focus comes to
  // it; a focus already there hears no new name, so it is said.
  const std::string_view label = destination ? kDestinationSearchLabel : kSearchLabel;
  const FocusState focus = state.window->focus();
  // Must be read before set_control_text below, which replaces the label compared here.
  const bool renamed_in_field = focus.kind == FocusState::Kind::Child &&
                                focus.control == state.controls.search_edit &&
                                state.window->text(Control::SearchLabel) != label;
  set_control_text(state, Control::SearchLabel, label);
  // An answer of the other purpose goes on waiting until a new search.
  if (state.search.waiting_results && state.search.sent_destination == destination) {
    // Taken out and reset before it is shown, so the next opening does not show the same answer
    // again.
    std::vector<SearchResult> waiting = std::move(*state.search.waiting_results);
    state.search.waiting_results.reset();
    state.search.destination = destination;
    show_search_results(state, std::move(waiting));
    return;
  }
  state.search.destination = destination;
  // The rows and the page are reset before fill_list, so that it does not fill the list from the
  // previous search.
  state.lists.kind = ListKind::SearchResults;
  state.lists.rows.clear();
  state.lists.page = 0;
  show_screen(state, Screen::Search);
  fill_list(state);
  state.window->set_focus(state.controls.search_edit);
  state.window->select_all(state.controls.search_edit);
  if (renamed_in_field) announce(state, std::string(label));
}

void submit_search(AppState& state) {
  std::string text = state.window->text(state.controls.search_edit);
  if (is_blank_query(text)) {
    announce(state, kEmptySearchText);
    return;
  }
  // A hit here ends the search without a request, and leaves waiting_results and sent_destination
  // as they were.
  std::vector<SearchResult> mapped = mapped_address_results(state.area, text);
  if (!mapped.empty()) {
    show_search_results(state, std::move(mapped));
    return;
  }
  // A new request drops the answer kept from an earlier one. The purpose is copied because the
  // screen may be reopened for the other one before the reply comes, and the ready announcement
  // must name the key of the search that was sent.
  state.search.waiting_results.reset();
  state.search.sent_destination = state.search.destination;
  submit_request(state, request::SearchPlaces{std::move(text), Point{state.walk.lat, state.walk.lon}});
}

void search_results_arrived(AppState& state, std::vector<SearchResult> results) {
  if (state.lists.screen == Screen::Search) {
    show_search_results(state, std::move(results));
    return;
  }
  announce(state, search_ready_text(results.size(), state.search.sent_destination));
  // Moved only after the announcement has taken the count. An empty answer is spoken but not kept.
  if (!results.empty()) state.search.waiting_results = std::move(results);
}

void show_search_results(AppState& state, std::vector<SearchResult> results) {
  show_screen(state, Screen::Search);
  state.lists.kind = ListKind::SearchResults;
  state.lists.rows = search_rows(std::move(results), Point{state.walk.lat, state.walk.lon});
  state.lists.page = 0;
  fill_list(state);
  // The focus is not sent to a list without rows.
  if (!state.lists.rows.empty()) state.window->set_focus(state.controls.places_list);
  // Counts the rows and not the results, so that the number spoken leaves out the repeats that
  // search_rows merged.
  announce(state, search_results_text(state.lists.rows.size(), state.search.destination));
}

}  // namespace vl::ui
