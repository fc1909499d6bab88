/*
 * Drives the list code through the fixture's keys and commands, then reads back the label, the
 * visible rows, the selection, the spoken lines and the requests to the worker. The full list
 * lives in state.lists.rows and the zero-based page in state.lists.page. fill_list turns them into
 * at most ten visible rows, and selected_row_index maps the visible selection back to the full
 * list. A test that writes to the rows, page or kind directly has to call fill_list before it
 * reads the window. said() returns the lines spoken since its last call, so where it is called
 * matters.
 */
#include "app/lists.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "explore/explore_fixture.hpp"
#include "explore/street_preview.hpp"
#include "list_fixture.hpp"
#include "map/categories.hpp"
#include "screens/place_lists.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "shell/list_actions.hpp"
#include "support/data_folder.hpp"

namespace vl::ui {
namespace {

using explore::testing::Fixture;
using explore::testing::offset;
using explore::testing::place_at;
using explore::testing::test_area;
using Lines = std::vector<std::string>;

using testing::kHere;
using testing::ListFixture;
using testing::numbered_rows;

// An empty list still counts as one page, with the range written as 0–0 and the selection at -1.
// selected_row_index then has no value, and activating must end in a spoken hint and not in a
// request.
TEST(FillList, AnEmptyListHasOnePageNoSelectionAndNoPageButtons) {
  ListFixture f(0);
  EXPECT_EQ(f.label(), "Search results: 0\u20130 of 0, page 1 of 1");
  EXPECT_TRUE(f.rows().empty());
  EXPECT_EQ(f.selection(), -1);
  EXPECT_FALSE(f.enabled(Control::PreviousPageButton));
  EXPECT_FALSE(f.enabled(Control::NextPageButton));
  EXPECT_FALSE(selected_row_index(f.state));

  activate_selection(f.state);
  EXPECT_EQ(f.said(), Lines{"Choose a result first."});
  EXPECT_TRUE(f.sent().empty());
}

// At ten rows a page, 23 rows fill two pages and leave three rows for the third.
TEST(ChangePage, TwentyThreeRowsMakeThreePagesAndTheLastOneIsClamped) {
  ListFixture f(23);
  EXPECT_EQ(f.label(), "Search results: 1\u201310 of 23, page 1 of 3");
  EXPECT_EQ(f.rows().size(), 10u);
  EXPECT_EQ(f.selection(), 0);
  EXPECT_FALSE(f.enabled(Control::PreviousPageButton));
  EXPECT_TRUE(f.enabled(Control::NextPageButton));

  EXPECT_TRUE(f.key(VK_PAGE_DOWN));
  // The button hands the focus to the list, whose new first row is read.
  f.window.set_focus(Control::NextPageButton);
  handle_command(f.state, ID_NEXT_PAGE, 0);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  // Both lines arrive together because said() was not called between the key and the button.
  EXPECT_EQ(f.said(), (Lines{"Page 2 of 3. 11 to 20 of 23.", "Page 3 of 3. 21 to 23 of 23."}));
  EXPECT_EQ(f.label(), "Search results: 21\u201323 of 23, page 3 of 3");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Row 21", "Row 22", "Row 23"}));
  EXPECT_EQ(f.selection(), 0);
  EXPECT_TRUE(f.enabled(Control::PreviousPageButton));
  EXPECT_FALSE(f.enabled(Control::NextPageButton));

  // Page Down on the last page: no refill, no sound, nothing said.
  f.window.set_list_selection(Control::PlacesList, 2);
  // The key counts as handled although nothing changed. The arrow keys differ here: at the outer
  // edges of the list they are passed on.
  EXPECT_TRUE(f.key(VK_PAGE_DOWN));
  EXPECT_TRUE(f.said().empty());
  EXPECT_EQ(f.state.lists.page, 2u);
  EXPECT_EQ(f.selection(), 2);
  // Page 2 times ten rows plus selection 2 gives index 22, the row labelled "Row 23".
  EXPECT_EQ(*selected_row_index(f.state), 22u);

  // Fewer rows than the stored page reaches: pulled back to the last page.
  f.state.lists.rows = numbered_rows(12);
  // Twelve rows have only pages 0 and 1, so the stored page 2 becomes 1. The clamped value is
  // written back to the state and not just used for display.
  fill_list(f.state);
  EXPECT_EQ(f.state.lists.page, 1u);
  EXPECT_EQ(f.label(), "Search results: 11\u201312 of 12, page 2 of 2");
}

// Crossing a page has to feel like one long list, so the selection lands on the row next to the
// one just left: 11 to 10 going up, 10 to 11 going down.
TEST(ChangePage, UpAndDownAtThePageEdgesCrossToTheNeighbouringPage) {
  ListFixture f(23);
  f.state.lists.page = 1;
  fill_list(f.state);

  // Up on the first row of page 2: page 1 with its last row selected.
  EXPECT_TRUE(f.key(VK_UP_KEY));
  EXPECT_EQ(f.state.lists.page, 0u);
  EXPECT_EQ(f.selection(), 9);
  EXPECT_EQ(f.rows().back(), "Row 10");
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(), Lines{"Page 1 of 3. 1 to 10 of 23."});

  // Down on its tenth row: page 2 with its first row selected.
  EXPECT_TRUE(f.key(VK_DOWN_KEY));
  EXPECT_EQ(f.state.lists.page, 1u);
  EXPECT_EQ(f.selection(), 0);
  EXPECT_EQ(f.rows().front(), "Row 11");
  EXPECT_EQ(f.said(), Lines{"Page 2 of 3. 11 to 20 of 23."});

  // Inside a page and at the outer edges the key goes on to the list box.
  f.window.set_list_selection(Control::PlacesList, 4);
  // False means the key was not consumed, and the list box moves its own selection.
  EXPECT_FALSE(f.key(VK_DOWN_KEY));
  f.state.lists.page = 0;
  fill_list(f.state);
  EXPECT_FALSE(f.key(VK_UP_KEY));
  f.state.lists.page = 2;
  fill_list(f.state);
  // The last page holds three rows, so its lower edge is selection 2 and not 9. The edge must
  // follow the rows shown, not the page size.
  f.window.set_list_selection(Control::PlacesList, 2);
  EXPECT_FALSE(f.key(VK_DOWN_KEY));
  EXPECT_EQ(f.selection(), 2);
  EXPECT_TRUE(f.said().empty());
}

// Page 1 with selection 3 gives 1 * 10 + 3 = 13. Page 0 with selection 10 gives nothing although
// index 10 exists, because that row belongs to the next page. Page 2 with selection 3 would be
// index 23, one past the end of 23 rows.
TEST(SelectedRowIndex, GivesNoRowForSelectionsTheProgramNeverMakes) {
  struct Case {
    std::uint64_t page;
    int selection;
    std::optional<std::size_t> row;
  };
  const Case cases[] = {
      {0, -1, std::nullopt}, {0, 10, std::nullopt}, {1, 3, 13}, {2, 2, 22}, {2, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    ListFixture f(23);
    f.state.lists.page = c.page;
    // Set directly in the control after the page, with no fill in between that would clamp the
    // page or reset the selection.
    f.window.at(Control::PlacesList).list_selection = c.selection;
    EXPECT_EQ(selected_row_index(f.state), c.row) << c.page << " " << c.selection;
  }
}

// The three search rows from the fixture stay in the state but are neither shown nor counted: the
// label says 11, the number of options. The value 127.5 is shown as 128, so the speed is rounded
// and not cut off.
TEST(FillList, OptionsShowTheSettingsInForce) {
  ListFixture f(3);
  f.state.settings.signal_wait_seconds = 5;
  f.state.settings.fallback.open_road = 127.5;
  f.state.lists.kind = ListKind::Options;
  show_screen(f.state, Screen::Options);
  fill_list(f.state);
  EXPECT_EQ(f.label(), "Map and driving options: 1\u201310 of 11, page 1 of 2");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{
                          "Route: Fastest",
                          "Simulated signal wait: 5 seconds",
                          "Live traffic: On",
                          "Built-up fallback: 35 km/h",
                          "Suburban fallback: 50 km/h",
                          "Rural fallback: 70 km/h",
                          "Open-road fallback: 128 km/h",
                          "Map and route source: OpenStreetMap",
                          "EV cabin sound: On",
                          "EV cabin volume: 70 percent",
                      }));
}

// Rows of the previous list stay in `list_rows` under the picker and the
// options list; a row is a destination only while the list holds places,
// search results or Street Preview's road ends.
TEST(SelectedDestinationRow, IsTakenOnlyFromListsOfPlacesOrResults) {
  struct Case {
    ListKind kind;
    bool destination;
  };
  const Case cases[] = {
      {ListKind::SearchResults, true},     {ListKind::CategoryPlaces, true}, {ListKind::AllPois, true},
      {ListKind::DirectionalPlaces, true}, {ListKind::Categories, false},    {ListKind::Options, false},
      {ListKind::RoadChoices, true},
  };
  for (const Case& c : cases) {
    ListFixture f(12);
    // Two categories make selection 1 a real row in the picker too. A missing destination is then
    // due to the list kind and not to an empty selection.
    f.state.lists.categories = {"All places", "Food and drink"};
    f.state.lists.kind = c.kind;
    fill_list(f.state);
    f.window.set_list_selection(Control::PlacesList, 1);
    const std::optional<ListRow> row = selected_destination_row(f.state);
    ASSERT_EQ(row.has_value(), c.destination) << static_cast<int>(c.kind);
    if (row) {
      EXPECT_EQ(row->label, "Row 2");
    }
  }
}

// Opening the options leaves the museum's row in the state from the list before. Asking for more
// about the place must then not describe a place that the user no longer sees.
TEST(SelectedDestinationRow, APlaceDescriptionNeverComesFromThePreviousList) {
  for (ListKind kind : {ListKind::AllPois, ListKind::Options}) {
    ListFixture f;
    Area area = test_area(kHere);
    // Forty metres is far enough that the museum is not taken as a nearby place, which would
    // otherwise answer the request in the options case.
    Place museum = place_at("City Museum", "museum", offset(kHere, 40, 0));
    museum.wikipedia = "en:City Museum";
    area.places.push_back(museum);
    f.place(area, kHere);
    show_all_pois(f.state);
    if (kind == ListKind::Options) handle_command(f.state, ID_OPTIONS, 0);
    // Throws away what opening the lists spoke, so the check below sees only the answer to the
    // command.
    f.said();
    handle_command(f.state, ID_MORE_ABOUT_PLACE, 0);
    const std::vector<WorkerRequest> sent = f.sent();
    if (kind == ListKind::AllPois) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(std::get<request::DescribePlace>(sent[0]).place.name, "City Museum");
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(f.said(), Lines{"No described place is selected or nearby."});
    }
  }
}

// Selection 1 on page 1 is index 11, the row moved away from the map. Using the bare selection
// would ask for "Row 2" instead.
TEST(ActivateSelection, ASearchResultLoadsItsNeighbourhood) {
  ListFixture f(12);
  f.state.lists.rows[11] = {"Row 12", 48.6, -122.33};  // far outside the loaded map
  f.state.lists.page = 1;
  fill_list(f.state);
  f.window.set_list_selection(Control::PlacesList, 1);
  EXPECT_TRUE(f.key(VK_ENTER));
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The pointer reaches into `sent`, so the vector has to stay alive while `load` is used.
  const auto* load = std::get_if<request::LoadNeighborhood>(&sent[0]);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->target.name, "Row 12");
  EXPECT_EQ(load->target.point.lat, f.state.lists.rows[11].lat);
  EXPECT_EQ(load->target.point.lon, f.state.lists.rows[11].lon);
  EXPECT_TRUE(f.state.requests.in_flight);
  EXPECT_EQ(f.state.search.jump_name, "Row 12");
}

// The same row, 50 metres from the start, is used in the three cases. Only a plain search result
// moves the walker at once. A saved place and Google mode send a request and leave the position as
// it was.
TEST(ActivateSelection, ASearchResultInsideTheLoadedMapIsReachedThereWithoutARequest) {
  struct Case {
    const char* what;
    Screen screen;
    bool google;
    bool moves;
  };
  const Case cases[] = {
      {"a search result", Screen::Search, false, true},
      {"a saved place loads its own map", Screen::SavedPlaces, false, false},
      {"Google mode asks Google", Screen::Search, true, false},
  };
  for (const Case& c : cases) {
    ListFixture f(2, c.screen);
    f.state.settings.google_mode = c.google;
    // The remark in brackets is part of the row's label but must not be spoken: the announcement
    // below begins with "At 12 Main Street. ".
    f.state.lists.rows[1] = {"12 Main Street (mapped in current neighborhood)", offset(kHere, 50, 0).lat,
                             offset(kHere, 50, 0).lon};
    fill_list(f.state);
    f.window.set_list_selection(Control::PlacesList, 1);
    EXPECT_TRUE(f.key(VK_ENTER)) << c.what;
    const std::vector<WorkerRequest> sent = f.sent();
    EXPECT_EQ(sent.empty(), c.moves) << c.what;
    // Exact comparison works because the row's latitude is taken over unchanged, with no
    // arithmetic on the way.
    EXPECT_EQ(f.state.walk.lat == f.state.lists.rows[1].lat, c.moves) << c.what;
    if (c.moves) {
      EXPECT_EQ(f.state.lists.screen, Screen::Explore) << c.what;
      // The jump leaves exactly one undo entry, so a single undo step can take it back.
      EXPECT_EQ(f.state.walk.undo_history.size(), 1u) << c.what;
      const Lines said = f.said();
      ASSERT_FALSE(said.empty()) << c.what;
      EXPECT_TRUE(said.front().starts_with("At 12 Main Street. ")) << said.front();
    }
  }
}

}  // namespace
}  // namespace vl::ui
