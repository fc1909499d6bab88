/*
 * Covers the lists that are filled from the map or from the bookmarks file: categories and their
 * places, all POIs, places by direction, road choices and saved places. Opening one replaces the
 * kind and content, starts at page 0, moves the focus to the list and speaks a summary. Enter and
 * Backspace then act according to the kind. Sound cues gather in f.audio->cues, so tests clear
 * them before the step they measure. Tests that need a bookmarks file set up a DataFolder and
 * write the file before opening the list.
 */
#include "app/lists.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "explore/explore_fixture.hpp"
#include "explore/street_preview.hpp"
#include "list_fixture.hpp"
#include "map/categories.hpp"
#include "screens/place_lists.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "shell/list_actions.hpp"
#include "support/data_folder.hpp"
#include "support/read_fault.hpp"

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

// A neighbourhood of named places around kHere, plus a crossing and an
// address point; the shop stands exactly on the crossing.
Area places_area() {
  Area area = test_area(kHere);
  // offset takes metres north and then metres east. With heading 0, (30, 0) is therefore read out
  // as 12 o'clock, (0, 20) as 3 o'clock and (-60, 0) as 6 o'clock. The list is deliberately not in
  // order of distance, so the sorting shows.
  area.places = {
      place_at("Rosa Cafe", "cafe", offset(kHere, 30, 0)),
      place_at("Elm Crossing", "crossing", offset(kHere, 0, 20)),
      place_at("12", "address", offset(kHere, 5, 0)),
      place_at("Corner Shop", "convenience", offset(kHere, 0, 20)),
      place_at("Green Park", "park", offset(kHere, -60, 0)),
  };
  // The groups are set by index, and a later check reads the shop as places[3]. Reordering the
  // list above would break both.
  area.places[1].group = "Crossings";
  area.places[2].group = "Addresses";
  return area;
}

// Follows one visit from start to end: picker, all places, back to the picker, one category, and a
// jump to its only place. Each step starts from the state the step before left, so the order of
// the blocks cannot be changed freely.
TEST(ShowCategories, CountsEachRowAndOpensTheChosenCategoryNearestFirst) {
  ListFixture f;
  f.place(places_area(), kHere, 0.0);
  // Rows from an earlier list, put there to show that opening the picker removes them.
  f.state.lists.rows = numbered_rows(3);
  show_categories(f.state);
  EXPECT_EQ(f.state.lists.screen, Screen::NearbyPlaces);
  // The picker draws its lines from the categories, so the place rows are empty while it is open.
  // Leftover rows could otherwise be mistaken for destinations.
  EXPECT_TRUE(f.state.lists.rows.empty());
  EXPECT_EQ(f.label(), "Nearby: 1\u20136 of 6, page 1 of 1");
  // Only categories that have places appear. The five places fall into five categories, which with
  // "All places" makes six rows.
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"All places (5 places)", "Crossings (1 place)",
                                                "Addresses (1 place)", "Food and drink (1 place)",
                                                "Shopping (1 place)", "Outdoors (1 place)"}));
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(),
            Lines{"Categories. Use Up and Down across pages, then Enter to open a list of places."});

  // "All places" lists address points and crossings too.
  EXPECT_TRUE(f.key(VK_ENTER));
  EXPECT_EQ(f.state.lists.kind, ListKind::CategoryPlaces);
  // The crossing and the shop are both 20 metres away and appear in the order they have on the
  // map. The address point is read with its name and distance only, without a road or category.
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
  EXPECT_EQ(f.state.lists.kind, ListKind::Categories);
  // Forgets the cues played so far, so the count below covers only the category opened next.
  f.audio->cues.clear();
  // Row 4 of the picker is "Shopping", which holds just the shop.
  f.window.set_list_selection(Control::PlacesList, 4);
  activate_selection(f.state);
  EXPECT_EQ(f.rows(),
            std::vector<std::string>{"Corner Shop near Long Road; convenience, 20 metres at 3 o'clock"});
  ASSERT_EQ(f.audio->cues.size(), 1u);
  EXPECT_EQ(f.audio->cues[0].clip, audio::Clip::CrossingCue);
  // The shop is due east and the walker faces north, so the cue comes from 90 degrees to the
  // right.
  EXPECT_NEAR(f.audio->cues[0].angle_deg, 90.0, 0.01);

  // Enter on the place moves there with the heading kept, back to walking.
  f.state.walk.heading = 45.0;
  EXPECT_TRUE(f.key(VK_ENTER));
  // The position must equal the place's own point exactly, not a point near it.
  EXPECT_EQ(f.state.walk.lat, f.state.area.places[3].point.lat);
  EXPECT_EQ(f.state.walk.lon, f.state.area.places[3].point.lon);
  EXPECT_EQ(f.state.walk.heading, 45.0);
  EXPECT_EQ(f.state.lists.screen, Screen::Explore);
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
    // The plain test area adds no places, so "All places" opens empty and there is nothing to aim
    // a cue at.
    f.place(c.places ? places_area() : test_area(kHere), kHere, 0.0);
    show_categories(f.state);
    // Muting and foreground change only after the picker is open, so they affect the opening of
    // the category and nothing before it.
    f.state.speech.muted = c.muted;
    f.window.foreground = c.foreground;
    f.audio->cues.clear();
    activate_selection(f.state);  // "All places", nearest first
    EXPECT_EQ(f.state.lists.kind, ListKind::CategoryPlaces) << c.what;
    if (!c.cue) {
      EXPECT_TRUE(f.audio->cues.empty()) << c.what;
      continue;
    }
    // The address point 5 m north is the nearest place.
    ASSERT_EQ(f.audio->cues.size(), 1u) << c.what;
    // The address point gets the ordinary place cue. The crossing cue belongs to places that stand
    // on a crossing, like the shop in the test above.
    EXPECT_EQ(f.audio->cues[0].clip, audio::Clip::PoiCue);
    EXPECT_NEAR(f.audio->cues[0].angle_deg, 0.0, 0.01);
  }
}

// Backspace has to bring the user back to the category they came from, or they would have to find
// their place in the picker again.
TEST(ShowCategories, BackFromACategorysPlacesItsRowIsSelectedAgain) {
  ListFixture f;
  f.place(places_area(), kHere, 0.0);
  show_categories(f.state);
  // The rows jump about, so a selection that merely stayed at the first row or at the one before
  // would fail.
  for (int row : {4, 0, 5, 1}) {
    f.window.set_list_selection(Control::PlacesList, row);
    activate_selection(f.state);
    ASSERT_EQ(f.state.lists.kind, ListKind::CategoryPlaces) << row;
    EXPECT_TRUE(f.key(VK_BACKSPACE));
    EXPECT_EQ(f.state.lists.kind, ListKind::Categories) << row;
    EXPECT_EQ(f.window.list_selection(Control::PlacesList), row);
  }
}

// The function can be called while another list is showing. It must then leave the kind and the
// rows alone.
TEST(ShowCategories, OnlyTheCategoryPickerOpensACategory) {
  ListFixture f(3);
  // A category exists at the selected index, so only the list kind can be the reason that nothing
  // opens.
  f.state.lists.categories = {"All places"};
  f.window.set_list_selection(Control::PlacesList, 0);
  show_category_places(f.state);
  EXPECT_EQ(f.state.lists.kind, ListKind::SearchResults);
  EXPECT_EQ(f.state.lists.rows.size(), 3u);
}

// Facing east, the angles are relative to the walker: 0 is straight ahead, negative is to the left
// and positive to the right. Without the address point the rows are crossing, shop, cafe and park,
// which gives indexes 0, 2 and 3 for the cases below.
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
    // No value means that no cue may sound, and the angle is then not looked at.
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
    f.state.speech.muted = c.muted;
    f.window.set_list_selection(Control::PlacesList, c.row);
    // The notification is sent by hand after the selection is set. Setting the selection adds no
    // cue of its own, which the count of exactly one confirms.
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

// One place per quadrant is kept, and the result runs north, east, south, west whatever the
// distances. In the third case P5 at 10 degrees and 5 metres beats P4 at 0 degrees and 40 metres
// for the north. In the second, 44 degrees is still north and 46 is east, so P2 comes first
// although it is farther away.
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
      // The names count from 1 in the order of the case, so "P1" is the first pair.
      const auto [bearing, m] = c.places[i];
      // Converts degrees to radians. Compass bearings start at north and turn clockwise, so the
      // cosine gives the metres north and the sine the metres east. At 90 degrees that is all
      // east.
      const double rad = bearing * 0.017453292519943295;
      area.places.push_back(
          place_at("P" + std::to_string(i + 1), "cafe", offset(kHere, m * std::cos(rad), m * std::sin(rad))));
    }
    // A heading that would turn the quadrants if they were relative.
    const std::vector<std::size_t> kept = directional_place_indices(area, kHere.lat, kHere.lon, 100.0, false);
    // The function returns indexes into area.places, already in the order they are to be listed,
    // so the names are compared without sorting.
    std::vector<std::string> names;
    for (std::size_t i : kept) names.push_back(area.places[i].name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// Quadrants 0 to 3 are north, east, south and west. A boundary belongs to the quadrant that starts
// there: 45 is east, while 44.9 is still north. North spans the wrap, so 315 and above give 0 and
// not 4.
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
    // Seven candidates from 10 to 70 metres, two more than the list keeps, each a metre to the
    // side.
    area.places.push_back(place_at("Ahead " + std::to_string(i), "shop", offset(kHere, 10.0 * i, 1.0)));
  }
  // Two nearer places that must not appear: one is behind the walker, and the other has a name
  // that only repeats its category. Sorting by distance alone would put both at the top.
  area.places.push_back(place_at("Behind", "shop", offset(kHere, -5, 0)));
  area.places.push_back(place_at("Shop", "shop", offset(kHere, 2, 0)));
  f.place(area, kHere, 0.0);
  handle_command(f.state, ID_AHEAD_OF_ME, 0);
  EXPECT_EQ(f.state.lists.kind, ListKind::DirectionalPlaces);
  EXPECT_EQ(f.label(), "Ahead of me: 1\u20135 of 5, page 1 of 1");
  ASSERT_EQ(f.rows().size(), 5u);
  EXPECT_EQ(f.rows()[0], "Ahead 1 near Long Road; shop, 10 metres at 12 o'clock");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // row starts with "Ahead 5".
  EXPECT_EQ(f.rows()[4].rfind("Ahead 5", 0), 0u);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(f.said(), Lines{"Ahead of me: 5 places. Use Up and Down to explore across pages; Enter jumps; "
                            "Ctrl+Enter routes. Backspace returns to walking."});

  // Nothing named around: said so, and the empty list takes the focus, so
  // that Backspace goes back to walking.
  f.place(test_area(kHere), kHere, 0.0);
  // Moves the focus away first. Otherwise the check below would pass even if opening the list did
  // not take the focus.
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
  // Removes the test area's own roads, so that exactly the twelve built here leave the position.
  area.roads.clear();
  for (std::uint64_t i = 0; i < 12; ++i) {
    // Twelve roads 30 degrees apart go once round the full circle, so no two share a direction.
    const double rad = static_cast<double>(i) * 30.0 * 0.017453292519943295;
    Road road;
    road.name = "Road " + std::to_string(i);
    // The roads share node 1 at the current position, which joins them into one junction. The far
    // ends have ids of their own, from 100 to 111.
    road.nodes = {1, 100 + i};
    road.points = {kHere, offset(kHere, 50 * std::cos(rad), 50 * std::sin(rad))};
    area.roads.push_back(road);
  }
  // The first and last entries of place_categories are left out. Writing i + 1 < size() avoids
  // subtracting from an unsigned size, which would wrap round if it were zero.
  for (std::size_t i = 1; i + 1 < place_categories.size(); ++i) {
    Place place = place_at("Place " + std::to_string(i), "spot", offset(kHere, 10.0 * i, 0));
    place.group = std::string(place_categories[i]);
    area.places.push_back(place);
  }
  // Eleven benches are one more than a page holds, so this category alone already needs a second
  // page.
  for (int i = 0; i < 11; ++i) {
    area.places.push_back(place_at("Bench " + std::to_string(i), "bench", offset(kHere, 0, 10.0 + i)));
  }
  return area;
}

// A new list never opens on the page the previous list was left on.
TEST(PlaceLists, EveryListThatReplacesTheRowsOpensOnItsFirstPage) {
  // The folder and its bookmarks file must be in place before the saved places are opened, because
  // that is when the file is read.
  testing::DataFolder data("lists_first_page");
  // Twelve bookmarks, again more than one page. They share one position, since only their number
  // matters here.
  std::string bookmarks = "[";
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) bookmarks += ",";
    bookmarks += R"({"name":"Saved )" + std::to_string(i) + R"(","point":{"lat":47.6,"lon":-122.33}})";
  }
  data.write("bookmarks.json", bookmarks + "]");

  struct Case {
    const char* what;
    // A plain function pointer. The lambda below captures nothing, so it converts to the same type
    // as the named functions.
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
         // Leaves the picker on its second page, so the category opened from it would start there
         // too if the page were not reset.
         change_page(s, +1, false);
         s.window->set_list_selection(s.controls.places_list, 1);
         activate_selection(s);
       },
       ListKind::CategoryPlaces},
      {"all places", show_all_pois, ListKind::AllPois},
      {"road choices", open_street_preview, ListKind::RoadChoices},
  };
  for (const Case& c : cases) {
    ListFixture f(23);
    f.place(crowded_area(), kHere);
    // With 23 rows, page 2 is the last valid one and fill_list keeps it. The list opened next
    // therefore really starts from a page other than 0.
    f.state.lists.page = 2;
    fill_list(f.state);
    c.open(f.state);
    EXPECT_EQ(f.state.lists.kind, c.kind) << c.what;
    EXPECT_EQ(f.state.lists.page, 0u) << c.what;
    // The totals differ from list to list, so only the range is matched. The colon and space in
    // front rule out ranges such as 11–20.
    EXPECT_NE(f.label().find(": 1\u201310 of "), std::string::npos) << c.what << ": " << f.label();
    EXPECT_NE(f.label().find(", page 1 of "), std::string::npos) << c.what << ": " << f.label();
  }
}

// Bookmarks may be objects with a name and a point, or arrays holding the name and then latitude
// and longitude. Both forms can stand in one file, and the rows follow the file and not the
// distance.
TEST(ShowSavedPlaces, ListsTheBookmarksInFileOrder) {
  testing::DataFolder data("lists_saved_places");
  data.write("bookmarks.json",
             R"([{"name":"Home","point":{"lat":47.61,"lon":-122.3}},["Work",[47.5,-122.2]]])");
  ListFixture f;
  // Left over from a search for a destination. Saved places use the SearchResults kind, for which
  // route_key answers Enter with routing while a destination is wanted, so opening the list has to
  // clear this.
  f.state.search.destination = true;
  handle_command(f.state, ID_SAVED, 0);
  EXPECT_FALSE(f.state.search.destination);
  EXPECT_EQ(f.state.lists.screen, Screen::SavedPlaces);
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
  // Name and point are compared together. std::get throws if the request is of another type, which
  // also fails the test.
  EXPECT_EQ(std::get<request::LoadNeighborhood>(sent[0]).target,
            (vl::NeighborhoodTarget{"Work", {47.5, -122.2}}));
}

// A file that is not there is an ordinary empty list. Text that cannot be parsed is reported along
// with what B will do: start a new list and keep the old file under another name. When reading
// itself fails, the bookmarks may be intact, so the message says that the file is left alone.
TEST(ShowSavedPlaces, AnUnreadableFileShowsAnEmptyListAndSaysWhy) {
  struct Case {
    const char* text;  // empty: no file
    std::string said;
    const char* read_error = nullptr;  // every read of the file fails so
  };
  const std::string list = R"([{"name":"Home","point":{"lat":1,"lon":2}}])";
  // The positions in the messages count from 1. The text [{"name": is nine characters long, so the
  // parser stops at column 9, while {} is already wrong at column 1.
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
      {list.c_str(),
       std::string("Your saved places could not be read: another program is using the file. The system "
                   "said: ") +
           vl::testing::kHeldRead + ". The file is left as it is.",
       vl::testing::kHeldRead},
      {list.c_str(),
       "Your saved places could not be read: Permission denied (os error 13). The file is left "
       "as it is.",
       "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    testing::DataFolder data("lists_saved_places_bad");
    if (*c.text) data.write("bookmarks.json", c.text);
    // Starts with four rows, so that "0–0 of 0" proves that the old rows are gone after a failed
    // read too.
    ListFixture f(4);
    {
      // The inner block ends the read fault as soon as the list has been opened. The optional
      // stays empty for cases without a read error, so those read the file normally.
      std::optional<vl::testing::ReadFault> fault;
      if (c.read_error != nullptr) fault.emplace("bookmarks.json", c.read_error);
      show_saved_places(f.state);
    }
    EXPECT_EQ(f.label(), "Saved places: 0\u20130 of 0, page 1 of 1") << c.text;
    EXPECT_EQ(f.said(), Lines{c.said}) << c.text;
  }
}

}  // namespace
}  // namespace vl::ui
