#include "app/lists.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "explore/explore_fixture.hpp"
#include "explore/street_preview.hpp"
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

constexpr Point kHere{47.6, -122.33};

std::vector<ListRow> numbered_rows(int n) {
  std::vector<ListRow> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({"Row " + std::to_string(i), 47.6 + i * 1e-5, -122.33});
  return rows;
}

struct ListFixture : Fixture {
  explicit ListFixture(int rows = 0, Screen screen = Screen::Search) {
    place(test_area(), kHere);
    show_screen(state, screen);
    state.list_kind = ListKind::SearchResults;
    state.list_rows = numbered_rows(rows);
    fill_list(state);
    window.set_focus(Control::PlacesList);
    said();
  }
  std::string label() const { return window.at(Control::ListLabel).text; }
  const std::vector<std::string>& rows() const { return window.at(Control::PlacesList).rows; }
  int selection() const { return window.at(Control::PlacesList).list_selection; }
  bool enabled(Control c) const { return window.at(c).enabled; }
  bool key(int vk, bool ctrl = false) { return handle_key_down(state, {vk, ctrl}); }
};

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
  EXPECT_EQ(f.said(), (Lines{"Page 2 of 3. 11 to 20 of 23.", "Page 3 of 3. 21 to 23 of 23."}));
  EXPECT_EQ(f.label(), "Search results: 21\u201323 of 23, page 3 of 3");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Row 21", "Row 22", "Row 23"}));
  EXPECT_EQ(f.selection(), 0);
  EXPECT_TRUE(f.enabled(Control::PreviousPageButton));
  EXPECT_FALSE(f.enabled(Control::NextPageButton));

  // Page Down on the last page: no refill, no sound, nothing said.
  f.window.set_list_selection(Control::PlacesList, 2);
  EXPECT_TRUE(f.key(VK_PAGE_DOWN));
  EXPECT_TRUE(f.said().empty());
  EXPECT_EQ(f.state.list_page, 2u);
  EXPECT_EQ(f.selection(), 2);
  EXPECT_EQ(*selected_row_index(f.state), 22u);

  // Fewer rows than the stored page reaches: pulled back to the last page.
  f.state.list_rows = numbered_rows(12);
  fill_list(f.state);
  EXPECT_EQ(f.state.list_page, 1u);
  EXPECT_EQ(f.label(), "Search results: 11\u201312 of 12, page 2 of 2");
}

TEST(ChangePage, UpAndDownAtThePageEdgesCrossToTheNeighbouringPage) {
  ListFixture f(23);
  f.state.list_page = 1;
  fill_list(f.state);

  // Up on the first row of page 2: page 1 with its last row selected.
  EXPECT_TRUE(f.key(VK_UP_KEY));
  EXPECT_EQ(f.state.list_page, 0u);
  EXPECT_EQ(f.selection(), 9);
  EXPECT_EQ(f.rows().back(), "Row 10");
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(), Lines{"Page 1 of 3. 1 to 10 of 23."});

  // Down on its tenth row: page 2 with its first row selected.
  EXPECT_TRUE(f.key(VK_DOWN_KEY));
  EXPECT_EQ(f.state.list_page, 1u);
  EXPECT_EQ(f.selection(), 0);
  EXPECT_EQ(f.rows().front(), "Row 11");
  EXPECT_EQ(f.said(), Lines{"Page 2 of 3. 11 to 20 of 23."});

  // Inside a page and at the outer edges the key goes on to the list box.
  f.window.set_list_selection(Control::PlacesList, 4);
  EXPECT_FALSE(f.key(VK_DOWN_KEY));
  f.state.list_page = 0;
  fill_list(f.state);
  EXPECT_FALSE(f.key(VK_UP_KEY));
  f.state.list_page = 2;
  fill_list(f.state);
  f.window.set_list_selection(Control::PlacesList, 2);
  EXPECT_FALSE(f.key(VK_DOWN_KEY));
  EXPECT_EQ(f.selection(), 2);
  EXPECT_TRUE(f.said().empty());
}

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
    f.state.list_page = c.page;
    f.window.at(Control::PlacesList).list_selection = c.selection;
    EXPECT_EQ(selected_row_index(f.state), c.row) << c.page << " " << c.selection;
  }
}

TEST(FillList, OptionsShowTheSettingsInForce) {
  ListFixture f(3);
  f.state.driving.signal_wait_seconds = 5;
  f.state.driving.fallback.open_road = 127.5;
  f.state.list_kind = ListKind::Options;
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
    f.state.categories = {"All places", "Food and drink"};
    f.state.list_kind = c.kind;
    fill_list(f.state);
    f.window.set_list_selection(Control::PlacesList, 1);
    const std::optional<ListRow> row = selected_destination_row(f.state);
    ASSERT_EQ(row.has_value(), c.destination) << static_cast<int>(c.kind);
    if (row) {
      EXPECT_EQ(row->label, "Row 2");
    }
  }
}

TEST(SelectedDestinationRow, APlaceDescriptionNeverComesFromThePreviousList) {
  for (ListKind kind : {ListKind::AllPois, ListKind::Options}) {
    ListFixture f;
    Area area = test_area(kHere);
    Place museum = place_at("City Museum", "museum", offset(kHere, 40, 0));
    museum.wikipedia = "en:City Museum";
    area.places.push_back(museum);
    f.place(area, kHere);
    show_all_pois(f.state);
    if (kind == ListKind::Options) handle_command(f.state, ID_OPTIONS, 0);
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

TEST(ActivateSelection, ASearchResultLoadsItsNeighbourhood) {
  ListFixture f(12);
  f.state.list_rows[11] = {"Row 12", 48.6, -122.33};  // far outside the loaded map
  f.state.list_page = 1;
  fill_list(f.state);
  f.window.set_list_selection(Control::PlacesList, 1);
  EXPECT_TRUE(f.key(VK_ENTER));
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto* load = std::get_if<request::LoadNeighborhood>(&sent[0]);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->target.name, "Row 12");
  EXPECT_EQ(load->target.point.lat, f.state.list_rows[11].lat);
  EXPECT_EQ(load->target.point.lon, f.state.list_rows[11].lon);
  EXPECT_TRUE(f.state.request_in_flight);
  EXPECT_EQ(f.state.jump_name, "Row 12");
}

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
    f.state.driving.google_mode = c.google;
    f.state.list_rows[1] = {"12 Main Street (mapped in current neighborhood)", offset(kHere, 50, 0).lat,
                            offset(kHere, 50, 0).lon};
    fill_list(f.state);
    f.window.set_list_selection(Control::PlacesList, 1);
    EXPECT_TRUE(f.key(VK_ENTER)) << c.what;
    const std::vector<WorkerRequest> sent = f.sent();
    EXPECT_EQ(sent.empty(), c.moves) << c.what;
    EXPECT_EQ(f.state.lat == f.state.list_rows[1].lat, c.moves) << c.what;
    if (c.moves) {
      EXPECT_EQ(f.state.screen, Screen::Explore) << c.what;
      EXPECT_EQ(f.state.undo_history.size(), 1u) << c.what;
      const Lines said = f.said();
      ASSERT_FALSE(said.empty()) << c.what;
      EXPECT_TRUE(said.front().starts_with("At 12 Main Street. ")) << said.front();
    }
  }
}

// A neighbourhood of named places around kHere, plus a crossing and an
// address point; the shop stands exactly on the crossing.
Area places_area() {
  Area area = test_area(kHere);
  area.places = {
      place_at("Rosa Cafe", "cafe", offset(kHere, 30, 0)),
      place_at("Elm Crossing", "crossing", offset(kHere, 0, 20)),
      place_at("12", "address", offset(kHere, 5, 0)),
      place_at("Corner Shop", "convenience", offset(kHere, 0, 20)),
      place_at("Green Park", "park", offset(kHere, -60, 0)),
  };
  area.places[1].group = "Crossings";
  area.places[2].group = "Addresses";
  return area;
}

TEST(ShowCategories, CountsEachRowAndOpensTheChosenCategoryNearestFirst) {
  ListFixture f;
  f.place(places_area(), kHere, 0.0);
  f.state.list_rows = numbered_rows(3);
  show_categories(f.state);
  EXPECT_EQ(f.state.screen, Screen::NearbyPlaces);
  EXPECT_TRUE(f.state.list_rows.empty());
  EXPECT_EQ(f.label(), "Nearby: 1\u20136 of 6, page 1 of 1");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"All places (5 places)", "Crossings (1 place)",
                                                "Addresses (1 place)", "Food and drink (1 place)",
                                                "Shopping (1 place)", "Outdoors (1 place)"}));
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(),
            Lines{"Categories. Use Up and Down across pages, then Enter to open a list of places."});

  // "All places" lists address points and crossings too.
  EXPECT_TRUE(f.key(VK_ENTER));
  EXPECT_EQ(f.state.list_kind, ListKind::CategoryPlaces);
  EXPECT_EQ(f.rows(), (std::vector<std::string>{
                          "12, 5 metres at 12 o'clock",
                          "Elm Crossing near Long Road; crossing, 20 metres at 3 o'clock",
                          "Corner Shop near Long Road; convenience, 20 metres at 3 o'clock",
                          "Rosa Cafe near Long Road; cafe, 30 metres at 12 o'clock",
                          "Green Park near Long Road; park, 60 metres at 6 o'clock",
                      }));
  EXPECT_EQ(f.label(), "All places: 1\u20135 of 5, page 1 of 1");
  EXPECT_EQ(f.said(),
            Lines{"All places: 5 places, nearest first. Up and Down browse across pages; Enter jumps; "
                  "Ctrl+Enter routes."});

  // Backspace goes back to the picker; the shop plays the crossing cue
  // because a crossing stands exactly there.
  EXPECT_TRUE(f.key(VK_BACKSPACE));
  EXPECT_EQ(f.state.list_kind, ListKind::Categories);
  f.audio->cues.clear();
  f.window.set_list_selection(Control::PlacesList, 4);
  activate_selection(f.state);
  EXPECT_EQ(f.rows(),
            std::vector<std::string>{"Corner Shop near Long Road; convenience, 20 metres at 3 o'clock"});
  ASSERT_EQ(f.audio->cues.size(), 1u);
  EXPECT_EQ(f.audio->cues[0].clip, audio::Clip::CrossingCue);
  EXPECT_NEAR(f.audio->cues[0].angle_deg, 90.0, 0.01);

  // Enter on the place moves there with the heading kept, back to walking.
  f.state.heading = 45.0;
  EXPECT_TRUE(f.key(VK_ENTER));
  EXPECT_EQ(f.state.lat, f.state.area.places[3].point.lat);
  EXPECT_EQ(f.state.lon, f.state.area.places[3].point.lon);
  EXPECT_EQ(f.state.heading, 45.0);
  EXPECT_EQ(f.state.screen, Screen::Explore);
  EXPECT_EQ(f.window.focus().control, Control::WalkButton);
}

// Opening a category cues toward its nearest place only when that can be
// heard: unmuted, in front, and with a place to aim at.
TEST(ShowCategories, OpeningACategoryCuesTowardItsNearestPlaceOnlyWhenHeard) {
  struct Case {
    const char* what;
    bool muted;
    bool foreground;
    bool places;
    bool cue;
  };
  const Case cases[] = {
      {"unmuted in front", false, true, true, true},
      {"muted", true, true, true, false},
      {"behind another window", false, false, true, false},
      {"nothing to aim at", false, true, false, false},
  };
  for (const Case& c : cases) {
    ListFixture f;
    f.place(c.places ? places_area() : test_area(kHere), kHere, 0.0);
    show_categories(f.state);
    f.state.muted = c.muted;
    f.window.foreground = c.foreground;
    f.audio->cues.clear();
    activate_selection(f.state);  // "All places", nearest first
    EXPECT_EQ(f.state.list_kind, ListKind::CategoryPlaces) << c.what;
    if (!c.cue) {
      EXPECT_TRUE(f.audio->cues.empty()) << c.what;
      continue;
    }
    // The address point 5 m north is the nearest place.
    ASSERT_EQ(f.audio->cues.size(), 1u) << c.what;
    EXPECT_EQ(f.audio->cues[0].clip, audio::Clip::PoiCue);
    EXPECT_NEAR(f.audio->cues[0].angle_deg, 0.0, 0.01);
  }
}

TEST(ShowCategories, BackFromACategorysPlacesItsRowIsSelectedAgain) {
  ListFixture f;
  f.place(places_area(), kHere, 0.0);
  show_categories(f.state);
  for (int row : {4, 0, 5, 1}) {
    f.window.set_list_selection(Control::PlacesList, row);
    activate_selection(f.state);
    ASSERT_EQ(f.state.list_kind, ListKind::CategoryPlaces) << row;
    EXPECT_TRUE(f.key(VK_BACKSPACE));
    EXPECT_EQ(f.state.list_kind, ListKind::Categories) << row;
    EXPECT_EQ(f.window.list_selection(Control::PlacesList), row);
  }
}

TEST(ShowCategories, OnlyTheCategoryPickerOpensACategory) {
  ListFixture f(3);
  f.state.categories = {"All places"};
  f.window.set_list_selection(Control::PlacesList, 0);
  show_category_places(f.state);
  EXPECT_EQ(f.state.list_kind, ListKind::SearchResults);
  EXPECT_EQ(f.state.list_rows.size(), 3u);
}

TEST(PreviewSelectedRow, ASelectionChangeCuesTowardTheRowOfAPlaceList) {
  ListFixture f;
  f.place(places_area(), kHere, 90.0);
  show_all_pois(f.state);
  // The address point is left out; the crossing stays.
  EXPECT_EQ(f.label(), "All POIs: 1\u20134 of 4, page 1 of 1");
  EXPECT_EQ(f.said(),
            Lines{"All POIs: 4 places, nearest first. Up and Down browse across pages; Enter jumps; "
                  "Ctrl+Enter or G routes. Backspace returns to walking."});

  struct Case {
    int row;
    bool muted;
    std::optional<audio::Clip> clip;
    double angle_deg;
  };
  const Case cases[] = {
      {0, false, audio::Clip::CrossingCue, 0.0},  // the crossing, dead ahead facing east
      {2, false, audio::Clip::PoiCue, -90.0},     // the cafe to the north
      {3, false, audio::Clip::PoiCue, 90.0},      // the park to the south
      {2, true, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    f.audio->cues.clear();
    f.state.muted = c.muted;
    f.window.set_list_selection(Control::PlacesList, c.row);
    handle_command(f.state, ID_PLACES_LIST, kSelectionChange);
    if (!c.clip) {
      EXPECT_TRUE(f.audio->cues.empty());
      continue;
    }
    ASSERT_EQ(f.audio->cues.size(), 1u) << c.row;
    EXPECT_EQ(f.audio->cues[0].clip, *c.clip) << c.row;
    EXPECT_NEAR(f.audio->cues[0].angle_deg, c.angle_deg, 0.01) << c.row;
  }
}

TEST(DirectionalPlaces, AroundMeTakesTheNearestPlaceOfEachQuadrantNorthFirst) {
  struct Case {
    std::string what;
    std::vector<std::pair<double, double>> places;  // bearing, metres
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"four due north", {{0, 10}, {0, 20}, {0, 30}, {0, 40}}, {"P1"}},
      {"just either side of north-east", {{46, 30}, {44, 40}}, {"P2", "P1"}},
      {"listed north, east, south, west",
       {{270, 10}, {180, 20}, {90, 30}, {0, 40}, {10, 5}},
       {"P5", "P3", "P2", "P1"}},
      {"315 is north again", {{315, 30}, {225, 20}}, {"P1", "P2"}},
  };
  for (const Case& c : cases) {
    Area area = test_area(kHere);
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      const auto [bearing, m] = c.places[i];
      const double rad = bearing * 0.017453292519943295;
      area.places.push_back(
          place_at("P" + std::to_string(i + 1), "cafe", offset(kHere, m * std::cos(rad), m * std::sin(rad))));
    }
    // A heading that would turn the quadrants if they were relative.
    const std::vector<std::size_t> kept = directional_place_indices(area, kHere.lat, kHere.lon, 100.0, false);
    std::vector<std::string> names;
    for (std::size_t i : kept) names.push_back(area.places[i].name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

TEST(DirectionalPlaces, QuadrantsStartAtTheirLowerBoundary) {
  const std::pair<double, std::size_t> cases[] = {
      {0.0, 0},   {44.9, 0},  {45.0, 1},  {134.99, 1}, {135.0, 2},
      {225.0, 3}, {314.9, 3}, {315.0, 0}, {359.99, 0},
  };
  for (const auto& [bearing, quadrant] : cases) EXPECT_EQ(compass_quadrant(bearing), quadrant) << bearing;
}

TEST(DirectionalPlaces, AheadOfMeKeepsTheNearestFiveInFront) {
  ListFixture f;
  Area area = test_area(kHere);
  for (int i = 1; i <= 7; ++i) {
    area.places.push_back(place_at("Ahead " + std::to_string(i), "shop", offset(kHere, 10.0 * i, 1.0)));
  }
  area.places.push_back(place_at("Behind", "shop", offset(kHere, -5, 0)));
  area.places.push_back(place_at("Shop", "shop", offset(kHere, 2, 0)));
  f.place(area, kHere, 0.0);
  handle_command(f.state, ID_AHEAD_OF_ME, 0);
  EXPECT_EQ(f.state.list_kind, ListKind::DirectionalPlaces);
  EXPECT_EQ(f.label(), "Ahead of me: 1\u20135 of 5, page 1 of 1");
  ASSERT_EQ(f.rows().size(), 5u);
  EXPECT_EQ(f.rows()[0], "Ahead 1 near Long Road; shop, 10 metres at 12 o'clock");
  EXPECT_EQ(f.rows()[4].rfind("Ahead 5", 0), 0u);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(), Lines{"Ahead of me: 5 places. Use Up and Down to explore across pages; Enter jumps; "
                            "Ctrl+Enter routes. Backspace returns to walking."});

  // Nothing named around: said so, and the empty list takes the focus, so
  // that Backspace goes back to walking.
  f.place(test_area(kHere), kHere, 0.0);
  f.window.set_focus(Control::WalkButton);
  show_directional_places(f.state, false);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.label(), "Around me: 0\u20130 of 0, page 1 of 1");
  EXPECT_EQ(f.said(), Lines{"Around me: Nothing named nearby. Nearby lists every mapped feature. Backspace "
                            "returns to walking."});
}

// More than a page wherever a list can be filled: each category word once
// plus eleven places of "Other places", twelve roads leaving the position.
Area crowded_area() {
  Area area = test_area(kHere);
  area.roads.clear();
  for (std::uint64_t i = 0; i < 12; ++i) {
    const double rad = static_cast<double>(i) * 30.0 * 0.017453292519943295;
    Road road;
    road.name = "Road " + std::to_string(i);
    road.nodes = {1, 100 + i};
    road.points = {kHere, offset(kHere, 50 * std::cos(rad), 50 * std::sin(rad))};
    area.roads.push_back(road);
  }
  for (std::size_t i = 1; i + 1 < place_categories.size(); ++i) {
    Place place = place_at("Place " + std::to_string(i), "spot", offset(kHere, 10.0 * i, 0));
    place.group = std::string(place_categories[i]);
    area.places.push_back(place);
  }
  for (int i = 0; i < 11; ++i) {
    area.places.push_back(place_at("Bench " + std::to_string(i), "bench", offset(kHere, 0, 10.0 + i)));
  }
  return area;
}

// A new list never opens on the page the previous list was left on.
TEST(PlaceLists, EveryListThatReplacesTheRowsOpensOnItsFirstPage) {
  testing::DataFolder data("lists_first_page");
  std::string bookmarks = "[";
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) bookmarks += ",";
    bookmarks += R"({"name":"Saved )" + std::to_string(i) + R"(","point":{"lat":47.6,"lon":-122.33}})";
  }
  data.write("bookmarks.json", bookmarks + "]");

  struct Case {
    const char* what;
    void (*open)(AppState&);
    ListKind kind;
  };
  const Case cases[] = {
      {"saved places", show_saved_places, ListKind::SearchResults},
      {"the category picker", show_categories, ListKind::Categories},
      {"a category's places",
       [](AppState& s) {
         // "Other places", the second row of the picker's second page.
         show_categories(s);
         change_page(s, +1, false);
         s.window->set_list_selection(s.places_list, 1);
         activate_selection(s);
       },
       ListKind::CategoryPlaces},
      {"all places", show_all_pois, ListKind::AllPois},
      {"road choices", open_street_preview, ListKind::RoadChoices},
  };
  for (const Case& c : cases) {
    ListFixture f(23);
    f.place(crowded_area(), kHere);
    f.state.list_page = 2;
    fill_list(f.state);
    c.open(f.state);
    EXPECT_EQ(f.state.list_kind, c.kind) << c.what;
    EXPECT_EQ(f.state.list_page, 0u) << c.what;
    EXPECT_NE(f.label().find(": 1\u201310 of "), std::string::npos) << c.what << ": " << f.label();
    EXPECT_NE(f.label().find(", page 1 of "), std::string::npos) << c.what << ": " << f.label();
  }
}

TEST(ShowSavedPlaces, ListsTheBookmarksInFileOrder) {
  testing::DataFolder data("lists_saved_places");
  data.write("bookmarks.json",
             R"([{"name":"Home","point":{"lat":47.61,"lon":-122.3}},["Work",[47.5,-122.2]]])");
  ListFixture f;
  f.state.destination_search = true;
  handle_command(f.state, ID_SAVED, 0);
  EXPECT_FALSE(f.state.destination_search);
  EXPECT_EQ(f.state.screen, Screen::SavedPlaces);
  EXPECT_EQ(f.label(), "Saved places: 1\u20132 of 2, page 1 of 1");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(),
            Lines{"2 saved places. Up and Down browse across pages; Enter jumps; Ctrl+Enter routes. B "
                  "saves your current position."});

  // Enter asks for the saved place's neighbourhood.
  f.window.set_list_selection(Control::PlacesList, 1);
  EXPECT_TRUE(f.key(VK_ENTER));
  const std::vector<WorkerRequest> sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<request::LoadNeighborhood>(sent[0]).target,
            (vl::NeighborhoodTarget{"Work", {47.5, -122.2}}));
}

TEST(ShowSavedPlaces, AnUnreadableFileShowsAnEmptyListAndSaysWhy) {
  struct Case {
    const char* text;  // empty: no file
    std::string said;
  };
  const Case cases[] = {
      {"",
       "0 saved places. Up and Down browse across pages; Enter jumps; Ctrl+Enter routes. B saves your "
       "current position."},
      {"[{\"name\":",
       "Your saved places could not be read: EOF while parsing a value at line 1 column 9. B "
       "starts a new list and keeps the file as bookmarks.json.unreadable."},
      {"{}",
       "Your saved places could not be read: invalid type: map, expected a sequence at line 1 column 1. B "
       "starts a new list and keeps the file as bookmarks.json.unreadable."},
  };
  for (const Case& c : cases) {
    testing::DataFolder data("lists_saved_places_bad");
    if (*c.text) data.write("bookmarks.json", c.text);
    ListFixture f(4);
    show_saved_places(f.state);
    EXPECT_EQ(f.label(), "Saved places: 0\u20130 of 0, page 1 of 1") << c.text;
    EXPECT_EQ(f.said(), Lines{c.said}) << c.text;
  }
}

}  // namespace
}  // namespace vl::ui
