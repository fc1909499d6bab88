/*
 * Checks the search screen without a worker: a query typed in the field is refused if blank,
 * answered from the loaded map if it names a mapped house, and otherwise sent as a request.
 * Results become rows of the shared list, with the focus and the spoken summary depending on
 * whether there are any. An answer that arrives after the user has left the screen waits in the
 * state until the search is opened again. The fixture keeps the receiving end of the request
 * channel, so a test can see what was sent.
 */
#include "screens/search_screen.hpp"

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "map/make_place.hpp"
#include "platform/native/memory_window.hpp"
#include "worker/worker.hpp"

namespace {

using vl::Point;
using vl::SearchResult;
using vl::testing::make_place;

// White space beyond ASCII counts as blank too, but a byte-order mark does not, and neither does a
// lone zero.
TEST(SearchScreen, AQueryOfOnlyWhiteSpaceIsBlank) {
  for (const char* text : {"", "   ", "\t\r\n", "\xE3\x80\x80\xC2\xA0"})
    EXPECT_TRUE(vl::ui::is_blank_query(text)) << text;
  for (const char* text : {" a ", "\xEF\xBB\xBF", "0"}) EXPECT_FALSE(vl::ui::is_blank_query(text)) << text;
}

// The query is cut at its first comma, trimmed and compared with whole names, ignoring ASCII case.
// So "12 MAIN STREET, Springfield" finds "12 Main Street", while "12 Main St" and a query that
// starts with the comma find nothing. Only places in the address group count, and the group is
// derived from the kind where none is stored.
TEST(SearchScreen, AHouseNumberOfTheLoadedNeighbourhoodIsAnsweredFromTheMap) {
  vl::Area area;
  area.places = {
      make_place("12 Main Street", "address", "", {1, 1}, "Addresses"),
      make_place("Corner Cafe", "cafe", "Main Street", {1, 2}, "Food and drink"),
      make_place("12 Main Street", "address", "", {3, 3}, "Addresses"),
      make_place("7 Elm Road", "address", "", {4, 4}, ""),          // derived group
      make_place("9 Oak Lane", "address", "", {5, 5}, "Shopping"),  // a stored group wins
      make_place("47.6", "address", "", {6, 6}, "Addresses"),
  };
  // Both houses of the same name are returned, in the order of the area's places; the suffix tells
  // the user that the answer came from the map.
  const SearchResult first{"12 Main Street (mapped in current neighborhood)", {1, 1}};
  const SearchResult second{"12 Main Street (mapped in current neighborhood)", {3, 3}};
  struct Case {
    const char* query;
    std::vector<SearchResult> results;
  };
  // "47.6, -122.33" reads like coordinates, yet it matches the place named 47.6: the map is asked
  // first and only sees the part before the comma.
  const std::vector<Case> cases = {
      {"12 main street", {first, second}},
      {"12 MAIN STREET, Springfield", {first, second}},
      {"\xC2\xA0 12 Main Street\t, x", {first, second}},
      {"Main Street 12", {}},
      {"12 Main St", {}},
      {"7 ELM ROAD", {{"7 Elm Road (mapped in current neighborhood)", {4, 4}}}},
      {"9 Oak Lane", {}},
      {"\xEF\xBC\x97 Elm Road", {}},  // a full-width digit is no ASCII digit
      {"47.6, -122.33", {{"47.6 (mapped in current neighborhood)", {6, 6}}}},
      {"48.1, 11.5", {}},
      {", 12 Main Street", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(vl::ui::mapped_address_results(area, c.query), c.results) << c.query;
  EXPECT_TRUE(vl::ui::mapped_address_results(vl::Area{}, "12 Main Street").empty());
}

// Pages are rounded up, so 10 results fill one page and 11 need two, and an empty answer still
// counts as one page. The hint about paging appears only with a second page, and the text for no
// results is the same for both purposes.
TEST(SearchScreen, TheResultsAreCountedInPagesOfTenWithTheUsageOfTheirPurpose) {
  struct Case {
    std::size_t count;
    bool destination;
    const char* text;
  };
  const Case cases[] = {
      {0, false,
       "0 results in 1 page. No matching numbered address or place found. Try a different spelling or "
       "nearby address."},
      {0, true,
       "0 results in 1 page. No matching numbered address or place found. Try a different spelling or "
       "nearby address."},
      {1, false, "1 result in 1 page. Enter moves here; Ctrl+Enter plans a walking route here."},
      {10, false, "10 results in 1 page. Enter moves here; Ctrl+Enter plans a walking route here."},
      {10, true, "10 results in 1 page. Enter plans a walking route from your current position."},
      {11, false,
       "11 results in 2 pages. Enter moves here; Ctrl+Enter plans a walking route here. Use Page Up and Page "
       "Down for more results."},
      {11, true,
       "11 results in 2 pages. Enter plans a walking route from your current position. Page Up and Page Down "
       "browse more results."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vl::ui::search_results_text(c.count, c.destination), c.text) << c.count;
}

// A state on the in-memory window with the worker's channels, but no worker.
struct SearchFixture {
  vl::native::MemoryWindow window;
  vl::ui::AppState state;
  vl::WorkerChannels channels = vl::make_worker_channels();

  SearchFixture() {
    state.window = &window;
    state.speech.window_shown = true;
    state.requests.tx = channels.request_tx;
    // The walker's position; the submitted request must carry it as its bias.
    state.walk.lat = 47.5;
    state.walk.lon = 8.25;
    // A single mapped house, enough for a query to be answered without the worker.
    state.area.places = {make_place("12 Main Street", "address", "", {1, 1}, "Addresses")};
  }
  // Gives an empty text when nothing has been said yet, so a test can compare without checking
  // first.
  std::string last_announcement() const {
    return state.speech.transcript.entries().empty() ? "" : state.speech.transcript.entries().back();
  }
};

// The old query stays but is fully selected, so typing replaces it and Enter repeats it. Opening
// says nothing through the transcript.
TEST(SearchScreen, OpeningShowsAnEmptyListWithTheOldQuerySelectedInTheField) {
  for (bool destination : {true, false}) {
    SearchFixture f;
    // Leftovers of another list on a later page; the kind, the rows and the page must all be
    // reset, or old places would show under the search.
    f.state.lists.kind = vl::ui::ListKind::AllPois;
    f.state.lists.rows = {{"Corner Cafe", 1, 2}};
    f.state.lists.page = 3;
    f.window.at(vl::ui::Control::SearchEdit).text = "Springfield";
    vl::ui::open_search(f.state, destination);
    EXPECT_EQ(f.state.lists.screen, vl::ui::Screen::Search);
    EXPECT_EQ(f.state.search.destination, destination);
    EXPECT_EQ(f.state.lists.kind, vl::ui::ListKind::SearchResults);
    EXPECT_TRUE(f.state.lists.rows.empty());
    EXPECT_EQ(f.state.lists.page, 0u);
    EXPECT_EQ(f.window.focus().control, vl::ui::Control::SearchEdit);
    EXPECT_EQ(f.window.at(vl::ui::Control::SearchEdit).text, "Springfield");
    EXPECT_TRUE(f.window.at(vl::ui::Control::SearchEdit).all_selected);
    EXPECT_TRUE(f.state.speech.transcript.entries().empty());
  }
}

TEST(SearchScreen, TheResultsBecomeTheRowsOfTheFirstPageInTheirOrder) {
  SearchFixture f;
  f.state.lists.kind = vl::ui::ListKind::CategoryPlaces;
  f.state.lists.rows = {{"Corner Cafe", 1, 2}};
  f.state.lists.page = 2;
  // Starts in the field, so the later check proves that results move the focus to the list.
  f.window.set_focus(vl::ui::Control::SearchEdit);
  vl::ui::show_search_results(f.state,
                              {{"Zurich, Switzerland", {47.37, 8.54}}, {"Zurich, Iowa", {41.8, -92.1}}});
  EXPECT_EQ(f.state.lists.screen, vl::ui::Screen::Search);
  EXPECT_EQ(f.state.lists.kind, vl::ui::ListKind::SearchResults);
  EXPECT_EQ(f.state.lists.page, 0u);
  ASSERT_EQ(f.state.lists.rows.size(), 2u);
  EXPECT_EQ(f.state.lists.rows[0].label, "Zurich, Switzerland");
  EXPECT_EQ(f.state.lists.rows[0].lat, 47.37);
  EXPECT_EQ(f.state.lists.rows[0].lon, 8.54);
  EXPECT_EQ(f.state.lists.rows[1].label, "Zurich, Iowa");
  EXPECT_EQ(f.state.lists.rows[1].lon, -92.1);
  EXPECT_EQ(f.window.focus().control, vl::ui::Control::PlacesList);
  // The summary is spoken for a start search here, since the fixture leaves the destination flag
  // at its default.
  EXPECT_EQ(f.last_announcement(), vl::ui::search_results_text(2, false));

  // Nothing found: the old rows go, the focus stays in the field.
  f.window.set_focus(vl::ui::Control::SearchEdit);
  vl::ui::show_search_results(f.state, {});
  EXPECT_TRUE(f.state.lists.rows.empty());
  EXPECT_EQ(f.window.focus().control, vl::ui::Control::SearchEdit);
  EXPECT_EQ(f.last_announcement(), vl::ui::search_results_text(0, false));
}

// Walks through the three outcomes in the order submit_search decides them; each later query gets
// past the checks before it.
TEST(SearchScreen, EnterRefusesABlankQueryAnswersAMappedHouseAndSendsTheRestAsTyped) {
  SearchFixture f;
  f.window.at(vl::ui::Control::SearchEdit).text = " \t ";
  vl::ui::submit_search(f.state);
  EXPECT_EQ(f.last_announcement(), "Enter a town, address, or latitude, longitude.");

  f.window.at(vl::ui::Control::SearchEdit).text = "12 MAIN street, Springfield";
  vl::ui::submit_search(f.state);
  EXPECT_EQ(f.last_announcement(),
            "1 result in 1 page. Enter moves here; Ctrl+Enter plans a walking route here.");
  EXPECT_EQ(f.window.focus().control, vl::ui::Control::PlacesList);
  ASSERT_EQ(f.state.lists.rows.size(), 1u);
  EXPECT_EQ(f.state.lists.rows[0].label, "12 Main Street (mapped in current neighborhood)");
  EXPECT_EQ(f.state.lists.rows[0].lat, 1);
  // An answer from the map is complete at once: no request is marked as running and none reaches
  // the channel.
  EXPECT_FALSE(f.state.requests.in_flight);
  EXPECT_FALSE(f.channels.request_rx.try_receive());

  // Coordinates are not read on this screen. The text goes out with its blanks, and the worker's
  // search decides what it means.
  f.window.at(vl::ui::Control::SearchEdit).text = "  47.6, -122.33 ";
  vl::ui::submit_search(f.state);
  EXPECT_EQ(f.last_announcement(), "Loading. You can keep exploring while the request finishes.");
  auto sent = f.channels.request_rx.try_receive();
  ASSERT_TRUE(sent);
  auto* search = std::get_if<vl::request::SearchPlaces>(&*sent);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->query, "  47.6, -122.33 ");
  EXPECT_EQ(search->bias, (Point{47.5, 8.25}));
}

// Rows with the same name at different spots get their distance and direction from the walker;
// other names stay bare. 52.5209 is 0.0009 degrees north of 52.52, and at about 111 kilometres to
// a degree that makes 100 metres North.
TEST(SearchScreen, RowsThatWouldReadAlikeSayHowFarAndWhichWayAndOneSpotIsOneRow) {
  const Point here{52.52, 13.40};
  struct Case {
    const char* what;
    std::vector<SearchResult> results;
    std::vector<std::string> labels;
  };
  // Two results of one name 0.00001 degrees apart, about one metre, merge into a single row. The
  // same spot under two names stays as two rows, since each name may be the one the user looks
  // for.
  const std::vector<Case> cases = {
      {"distinct names stay as they are",
       {{"High Street, Berlin", {52.53, 13.40}}, {"High Street, London", {51.5, -0.12}}},
       {"High Street, Berlin", "High Street, London"}},
      {"one name at two spots",
       {{"High Street, Berlin", {52.5209, 13.40}}, {"High Street, Berlin", {52.52, 13.43}}},
       {"High Street, Berlin, 100 metres North", "High Street, Berlin, 2.0 kilometres East"}},
      {"one name at one spot is one row, the other spot still told apart",
       {{"A", {52.52, 13.41}}, {"A", {52.52001, 13.41}}, {"A", {52.40, 13.40}}},
       {"A, 677 metres East", "A, 13 kilometres South"}},
      {"a metre away",
       {{"B", {52.52001, 13.40}}, {"B", {52.52, 13.39}}},
       {"B, 1 metre North", "B, 677 metres West"}},
      {"the same spot under two names is two rows", {{"A", {1, 1}}, {"B", {1, 1}}}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    const std::vector<vl::ui::ListRow> rows = vl::ui::search_rows(c.results, here);
    std::vector<std::string> labels;
    for (const vl::ui::ListRow& row : rows) {
      // The distance belongs to the label only. If it got into the destination's name, a route
      // would be announced with a distance measured from where the search was made.
      labels.push_back(row.label);
      // Enter and routes go to the bare name.
      EXPECT_TRUE(row.label.starts_with(row.destination_name())) << c.what;
      EXPECT_EQ(row.destination_name().find(" metre"), std::string::npos) << c.what;
    }
    EXPECT_EQ(labels, c.labels) << c.what;
  }
}

// Follows one state through a whole sequence, so the order of the blocks matters: an answer
// arrives while walking, waits through a destination search, is shown by a start search, and later
// waiting answers are dropped or never stored.
TEST(SearchScreen, AnAnswerThatComesWhileTheUserWalksWaitsWithoutTakingTheKeys) {
  SearchFixture f;
  f.window.at(vl::ui::Control::SearchEdit).text = "Zurich";
  vl::ui::open_search(f.state, false);
  vl::ui::submit_search(f.state);
  // Leaves the search as a user would who walks on: another screen, focus and list, none of which
  // the late answer may touch.
  f.state.lists.screen = vl::ui::Screen::Explore;
  f.window.set_focus(vl::ui::Control::WalkButton);
  f.state.lists.kind = vl::ui::ListKind::AllPois;
  f.state.lists.rows = {{"Corner Cafe", 1, 2}};

  vl::ui::search_results_arrived(f.state, {{"Zurich, Switzerland", {47.37, 8.54}}});
  EXPECT_EQ(f.last_announcement(), "1 search result is ready; Ctrl+F shows it.");
  EXPECT_EQ(f.state.lists.screen, vl::ui::Screen::Explore);
  EXPECT_EQ(f.window.focus().control, vl::ui::Control::WalkButton);
  EXPECT_EQ(f.state.lists.kind, vl::ui::ListKind::AllPois);
  EXPECT_EQ(f.state.lists.rows.size(), 1u);

  // A destination search leaves the start search's answer waiting for
  // Ctrl+F.
  vl::ui::open_search(f.state, true);
  // The list is empty because this search has another purpose: showing the start search's rows
  // here would make Enter plan a route to them.
  EXPECT_TRUE(f.state.lists.rows.empty());
  EXPECT_TRUE(f.state.search.waiting_results);
  f.state.lists.screen = vl::ui::Screen::Explore;
  vl::ui::open_search(f.state, false);
  EXPECT_EQ(f.state.lists.screen, vl::ui::Screen::Search);
  ASSERT_EQ(f.state.lists.rows.size(), 1u);
  EXPECT_FALSE(f.state.search.destination);
  EXPECT_EQ(f.window.focus().control, vl::ui::Control::PlacesList);
  EXPECT_EQ(f.last_announcement(), vl::ui::search_results_text(1, false));
  // Showing the answer uses it up, so opening the search again does not bring it back.
  EXPECT_FALSE(f.state.search.waiting_results);

  // On the Search screen the answer is shown at once.
  vl::ui::search_results_arrived(f.state,
                                 {{"Zurich, Switzerland", {47.37, 8.54}}, {"Zurich, Iowa", {41.8, -92.1}}});
  EXPECT_EQ(f.state.lists.rows.size(), 2u);
  EXPECT_EQ(f.last_announcement(), vl::ui::search_results_text(2, false));

  // A new search drops what waits.
  f.state.lists.screen = vl::ui::Screen::Explore;
  vl::ui::search_results_arrived(f.state, {{"Zurich, Switzerland", {47.37, 8.54}}});
  // The field still holds "Zurich", so this is a real new search. Without the drop, Ctrl+F could
  // show the old answer as if it belonged to the new query.
  vl::ui::submit_search(f.state);
  EXPECT_FALSE(f.state.search.waiting_results);

  f.state.lists.screen = vl::ui::Screen::Explore;
  // An empty answer is spoken at once and not kept, since there would be nothing to show.
  vl::ui::search_results_arrived(f.state, {});
  EXPECT_EQ(f.last_announcement(), "The search found no matching numbered address or place.");
  EXPECT_FALSE(f.state.search.waiting_results);
}

}  // namespace
