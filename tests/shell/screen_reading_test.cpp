// Every screen as a screen reader reads it: a button is named by its text, a
// list box or edit by the nearest shown label before it in creation order
// (the z-order), the search ending at a shown tab stop; Tab visits the shown,
// enabled tab stops in that order.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/lists.hpp"
#include "app/speech.hpp"
#include "explore/explore_fixture.hpp"
#include "explore/walking_route.hpp"
#include "navigation/following.hpp"
#include "screens/place_lists.hpp"
#include "shell/commands.hpp"
#include "shell/key_routing.hpp"
#include "support/data_folder.hpp"
#include "support/screen_reader_name.hpp"

namespace vl::ui {
namespace {

using C = Control;
using explore::testing::Fixture;
using explore::testing::offset;
using explore::testing::place_at;
using explore::testing::test_area;

constexpr Point kHere{47.6, -122.33};

// Four roads meeting here, a place in each direction and a café ahead.
Area crossroads() {
  // Starts from the shared test area and overwrites its roads and places, so the row counts
  // expected in the cases below follow from this function alone.
  Area area = test_area(kHere);
  area.roads.clear();
  const char* names[] = {"North Road", "East Road", "South Road", "West Road"};
  // Metres north, then metres east, of the crossing: {60, 0} is the end of North Road and {0, -60}
  // the end of West Road.
  const double ends[][2] = {{60, 0}, {0, 60}, {-60, 0}, {0, -60}};
  for (std::uint64_t i = 0; i < 4; ++i) {
    Road road;
    road.name = names[i];
    // Node 1 is common to the four roads and stands at kHere; the far ends get 10 to 13. The
    // shared number is what makes this one junction, and Street preview is expected to list four
    // rows from it.
    road.nodes = {1, 10 + i};
    road.points = {kHere, offset(kHere, ends[i][0], ends[i][1])};
    area.roads.push_back(road);
  }
  // The cafe lies 30 m north and 5 m east, the park 40 m south, the shop 30 m east. Around me
  // therefore expects three rows, and Ahead of me only one.
  area.places = {place_at("Rosa Cafe", "cafe", offset(kHere, 30, 5)),
                 place_at("Green Park", "park", offset(kHere, -40, 5)),
                 place_at("Corner Shop", "convenience", offset(kHere, 5, 30))};
  // Gives the cafe its category, which the cases open as row 1 of Nearby and expect to hold
  // exactly one place.
  area.places[0].group = "Food and drink";
  return area;
}

bool shown(const native::MemoryWindow& w, C c) { return w.at(c).visible; }

// Reads the style from the control table, not from the window, so the answer is the same on every
// screen; visibility and enabling are checked separately.
bool tab_stop(C c) { return (control_spec(c).style & kTabStop) != 0; }

// Walks the control table in its own order, which stands for creation order here, so moving a row
// of the table changes the result. A disabled control is left out even while shown.
std::vector<std::string> tab_order(const native::MemoryWindow& w) {
  std::vector<std::string> out;
  for (const ControlSpec& spec : control_table()) {
    if (tab_stop(spec.control) && shown(w, spec.control) && w.at(spec.control).enabled)
      out.emplace_back(control_name(spec.control));
  }
  return out;
}

// Appends the parts in the order given and keeps duplicates, because the result is compared with
// the tab order element by element.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One way of reaching a screen and what must be found there. The open step runs on a fixture
// already showing Explore, and names leaves out the heading, turn and transcript edits, which the
// test loop adds for every case.
struct ScreenCase {
  std::string_view name;
  std::function<void(Fixture&)> open;
  std::string_view heading;
  // Tab stops between the top row and the walk controls.
  std::vector<std::string> middle;
  // The names of the list box or edit of this screen.
  std::map<C, std::string> names;
};

bool key(Fixture& f, int vk) { return handle_key_down(f.state, {vk}); }

// Nearby has to come first, since it fills the list whose row is then selected; Enter acts on that
// selection. Row 0 leads to All places, row 1 to Food and drink.
void open_category(Fixture& f, int row) {
  handle_command(f.state, ID_NEARBY, 0);
  f.window.set_list_selection(C::PlacesList, row);
  key(f, VK_ENTER);
}

TEST(ScreenReading, EveryControlHasItsOwnNameAndTabGoesInScreenOrder) {
  testing::DataFolder data("screen_reading");
  // Twelve bookmarks are more than one page of ten rows holds, so Saved places reads "1–10 of 12,
  // page 1 of 2" and is the one case that expects next_page among the tab stops.
  std::string bookmarks = "[";
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) bookmarks += ",";
    bookmarks += R"({"name":"Saved )" + std::to_string(i) + R"(","point":{"lat":47.6,"lon":-122.33}})";
  }
  data.write("bookmarks.json", bookmarks + "]");

  const std::vector<std::string> top{"my_location", "around_me", "ahead_of_me", "nearby",
                                     "search",      "route",     "saved"};
  const std::vector<std::string> walk{"walk_button", "heading_edit",   "face",  "turn_edit",
                                      "apply",       "walk_beacon",    "roads", "options",
                                      "weather",     "transcript_edit"};
  const std::vector<std::string> list_buttons{"more_about_place", "drive_tour", "jump", "route_to",
                                              "fix_map"};
  const std::vector<std::string> places_list{"places_list"};

  // The middle part is placed between top and walk when the tab order is compared. Options also
  // has a second page, 11 rows, yet expects no page button.
  const ScreenCase cases[] = {
      {"explore", [](Fixture& f) { show_screen(f.state, Screen::Explore); }, "Explore", {}, {}},
      {"search",
       [](Fixture& f) { handle_command(f.state, ID_SEARCH, 0); },
       "Search",
       join({{"search_edit", "find"}, places_list, list_buttons}),
       {{C::SearchEdit, "Search a town, place, address, or latitude, longitude"},
        {C::PlacesList, "Search results: 0\u20130 of 0, page 1 of 1"}}},
      {"destination search",
       [](Fixture& f) {
         // What a key does depends on the focused control, so the focus is put on the walk button
         // before the key is sent.
         f.window.set_focus(C::WalkButton);
         handle_key_down(f.state, {vk_letter('D'), true});
       },
       "Search",
       join({{"search_edit", "find"}, places_list, list_buttons}),
       {{C::SearchEdit, std::string(kDestinationSearchLabel)},
        {C::PlacesList, "Search results: 0\u20130 of 0, page 1 of 1"}}},
      {"search after a destination search",
       [](Fixture& f) {
         // The route command comes first so that the later key has a destination prompt to
         // replace: the edit must again read as the ordinary search, not as
         // kDestinationSearchLabel.
         handle_command(f.state, ID_ROUTE, 0);
         handle_key_down(f.state, {vk_letter('F'), true});
       },
       "Search",
       join({{"search_edit", "find"}, places_list, list_buttons}),
       {{C::SearchEdit, "Search a town, place, address, or latitude, longitude"},
        {C::PlacesList, "Search results: 0\u20130 of 0, page 1 of 1"}}},
      {"around me",
       [](Fixture& f) { handle_command(f.state, ID_AROUND_ME, 0); },
       "Around me",
       join({places_list, list_buttons}),
       {{C::PlacesList, "Around me: 1\u20133 of 3, page 1 of 1"}}},
      {"ahead of me",
       [](Fixture& f) { handle_command(f.state, ID_AHEAD_OF_ME, 0); },
       "Ahead of me",
       join({places_list, list_buttons}),
       {{C::PlacesList, "Ahead of me: 1\u20131 of 1, page 1 of 1"}}},
      {"nearby",
       [](Fixture& f) { handle_command(f.state, ID_NEARBY, 0); },
       "Nearby",
       join({places_list, list_buttons}),
       {{C::PlacesList, "Nearby: 1\u20134 of 4, page 1 of 1"}}},
      {"all places",
       [](Fixture& f) { open_category(f, 0); },
       "All places",
       join({places_list, list_buttons}),
       {{C::PlacesList, "All places: 1\u20133 of 3, page 1 of 1"}}},
      {"a category",
       [](Fixture& f) { open_category(f, 1); },
       "Food and drink",
       join({places_list, list_buttons}),
       {{C::PlacesList, "Food and drink: 1\u20131 of 1, page 1 of 1"}}},
      {"all POIs",
       [](Fixture& f) {
         f.window.set_focus(C::WalkButton);
         key(f, 'P');
       },
       "All POIs",
       join({places_list, list_buttons}),
       {{C::PlacesList, "All POIs: 1\u20133 of 3, page 1 of 1"}}},
      {"saved places",
       [](Fixture& f) { handle_command(f.state, ID_SAVED, 0); },
       "Saved places",
       join({{"next_page"}, places_list, list_buttons}),
       {{C::PlacesList, "Saved places: 1\u201310 of 12, page 1 of 2"}}},
      {"street preview",
       [](Fixture& f) { handle_command(f.state, ID_ROADS, 0); },
       "Street preview",
       join({places_list, list_buttons}),
       {{C::PlacesList, "Street preview: 1\u20134 of 4, page 1 of 1"}}},
      {"options",
       [](Fixture& f) { handle_command(f.state, ID_OPTIONS, 0); },
       "Map and driving options",
       {"places_list", "increase", "decrease"},
       {{C::PlacesList, "Map and driving options: 1\u201310 of 11, page 1 of 2"}}},
      {"route",
       [](Fixture& f) {
         // The smallest route with a start and an end: points and distances run in parallel, 0 m
         // at kHere and 30 m at the destination. The list label's "30 metres, 2 instructions"
         // matches these distances and the two maneuvers.
         Route route;
         route.name = "Rosa Cafe";
         route.destination = offset(kHere, 30, 0);
         route.points = {kHere, route.destination};
         route.distances = {0.0, 30.0};
         route.maneuvers = {{0.0, "Head North on North Road", 0.0}, {30.0, "Arrive at Rosa Cafe", 0.0}};
         // The route must be active before the directions are shown, as the next call is given
         // only the state.
         f.state.routes.active = new_active_route(std::move(route));
         explore::show_route_directions(f.state);
       },
       "Active route",
       {"directions_list", "follow", "recalc", "cancel_route", "route_beacon"},
       {{C::DirectionsList, "Route to Rosa Cafe: 30 metres, 2 instructions; page 1 of 1"}}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // A new fixture for each case keeps labels, lists and the active route of one screen from
    // leaking into the next.
    Fixture f;
    f.place(crossroads(), kHere, 0.0);
    show_screen(f.state, Screen::Explore);
    append_transcript(f.state, "Welcome.");
    c.open(f);
    EXPECT_EQ(f.window.text(C::TitleLabel), c.heading);
    EXPECT_EQ(tab_order(f.window), join({top, c.middle, walk}));

    // A copy, as the cases are const and the three edits of the walk controls are added here.
    std::map<C, std::string> names = c.names;
    names[C::HeadingEdit] = "Heading degrees";
    names[C::TurnEdit] = "Turn degrees";
    names[C::TranscriptEdit] = "Announcement transcript";
    std::map<std::string, std::string> seen;  // name -> control
    // Unlike tab_order, this loop does not skip disabled controls: a shown tab stop needs a name
    // of its own even while it is disabled.
    for (const ControlSpec& spec : control_table()) {
      if (!tab_stop(spec.control) || !shown(f.window, spec.control)) continue;
      const std::string name = vl::testing::screen_reader_name(f.window, spec.control);
      EXPECT_FALSE(name.empty()) << control_name(spec.control) << " has no name";
      // Looking up a control that the case does not list yields an empty string, so an unexpected
      // list box or edit fails here instead of passing unnoticed.
      if (spec.cls != ControlClass::Button) {
        EXPECT_EQ(name, names[spec.control]) << control_name(spec.control);
      }
      // When the name is already taken, emplace keeps the earlier entry and returns it, which lets
      // the message give both controls that share the name.
      auto [at, fresh] = seen.emplace(name, control_name(spec.control));
      EXPECT_TRUE(fresh) << control_name(spec.control) << " and " << at->second << " are both " << name;
    }
  }
}

}  // namespace
}  // namespace vl::ui
