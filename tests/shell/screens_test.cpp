/*
 * Checks where controls stand and whether they show on each screen, first as plain data from
 * screen_layout and then through show_screen on an in-memory window. Expected visibility is built
 * by joining sets of controls, so a control that moves to another group needs its set changed here
 * too. The remaining tests cover the mapping between command ids and controls, and the line ends
 * of control text.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/control_text.hpp"
#include "app/controls.hpp"
#include "app/screens.hpp"
#include "feature_recorders.hpp"

namespace vl::ui {
namespace {

using C = Control;

const std::set<C> kTopRowAndCredits{
    C::TitleLabel,   C::MyLocationButton, C::AroundMeButton, C::AheadOfMeButton, C::NearbyButton,
    C::SearchButton, C::RouteButton,      C::SavedButton,    C::MapCreditsLabel, C::ServiceCreditsLabel};
const std::set<C> kSearch{C::SearchLabel, C::SearchEdit, C::FindButton};
// Options takes only the label and the list box from this group and hides the buttons, so its case
// names those two instead of using the set.
const std::set<C> kList{C::ListLabel,    C::PlacesList,           C::JumpButton,     C::RouteToButton,
                        C::FixMapButton, C::MoreAboutPlaceButton, C::DriveTourButton};
const std::set<C> kPages{C::PreviousPageButton, C::NextPageButton};
const std::set<C> kRoute{C::RouteLabel,   C::DirectionsList,    C::FollowButton,
                         C::RecalcButton, C::CancelRouteButton, C::RouteBeaconButton};
const std::set<C> kOptions{C::IncreaseButton, C::DecreaseButton};
const std::set<C> kWalk{C::WalkButton,      C::HeadingLabel,  C::HeadingEdit,   C::FaceButton,
                        C::TurnLabel,       C::TurnEdit,      C::ApplyButton,   C::WalkBeaconButton,
                        C::RoadsButton,     C::WalkHint,      C::OptionsButton, C::WeatherButton,
                        C::TranscriptLabel, C::TranscriptEdit};

// A union: a control present in two sets counts once, and order plays no part.
std::set<C> join(std::initializer_list<std::set<C>> sets) {
  std::set<C> out;
  for (const auto& s : sets) out.insert(s.begin(), s.end());
  return out;
}

// The rectangles are compared even for controls the screen hides, such as the places list on
// Explore.
struct ScreenCase {
  Screen screen;
  std::string_view title;
  std::set<C> visible;
  Rect walk_button;
  Rect transcript;
  Rect places_list;
  Rect next_page;
};

TEST(ScreenLayout, EveryScreenShowsItsGroupsAtTheirPlaces) {
  const std::set<C> list_screen = join({kTopRowAndCredits, kList, kPages, kWalk});
  // The walk controls move as a block: the transcript starts 154 below the walk button (100 and
  // 254, 276 and 430, 221 and 375). Its height takes up the rest, so its bottom edge stays at 618,
  // for example 254 + 364 and 430 + 188.
  const ScreenCase cases[] = {
      {Screen::Explore,
       "Explore",
       join({kTopRowAndCredits, kWalk}),
       {20, 100, 755, 40},
       {20, 254, 755, 364},
       {20, 168, 400, 96},
       {660, 86, 115, 24}},
      {Screen::Search,
       "Search",
       join({kTopRowAndCredits, kSearch, kList, kPages, kWalk}),
       {20, 276, 755, 40},
       {20, 430, 755, 188},
       {20, 168, 400, 96},
       {660, 144, 115, 24}},
      {Screen::NearbyPlaces,
       "Nearby",
       list_screen,
       {20, 221, 755, 40},
       {20, 375, 755, 243},
       {20, 110, 400, 96},
       {660, 86, 115, 24}},
      {Screen::RouteDirections,
       "Active route",
       join({kTopRowAndCredits, kRoute, kPages, kWalk}),
       {20, 276, 755, 40},
       {20, 430, 755, 188},
       {20, 168, 400, 96},
       {660, 86, 115, 24}},
      {Screen::SavedPlaces,
       "Saved places",
       list_screen,
       {20, 221, 755, 40},
       {20, 375, 755, 243},
       {20, 110, 400, 96},
       {660, 86, 115, 24}},
      {Screen::StreetPreview,
       "Street preview",
       list_screen,
       {20, 221, 755, 40},
       {20, 375, 755, 243},
       {20, 110, 400, 96},
       {660, 86, 115, 24}},
      {Screen::Options,
       "Map and driving options",
       join({kTopRowAndCredits, {C::ListLabel, C::PlacesList}, kOptions, kWalk}),
       {20, 221, 755, 40},
       {20, 375, 755, 243},
       {20, 110, 400, 96},
       {660, 86, 115, 24}},
  };
  const LayoutGroups groups = build_layout_groups();
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::string(screen_name(c.screen)));
    EXPECT_EQ(plan_screen(c.screen, groups).title, c.title);
    std::vector<ControlPlacement> layout = screen_layout(c.screen, groups);
    // Stops the test on a wrong size, because rect_of below indexes the layout without a bounds
    // check.
    ASSERT_EQ(layout.size(), kControlCount);
    for (const ControlPlacement& p : layout) {
      // Works in both directions: a control missing from the expected set must be hidden.
      EXPECT_EQ(p.visible, c.visible.count(p.control) == 1) << control_name(p.control);
    }
    // Relies on the layout being ordered by the enum value of its controls.
    auto rect_of = [&](C control) { return layout[static_cast<std::size_t>(control)].rect; };
    EXPECT_EQ(rect_of(C::WalkButton), c.walk_button);
    EXPECT_EQ(rect_of(C::TranscriptEdit), c.transcript);
    EXPECT_EQ(rect_of(C::PlacesList), c.places_list);
    EXPECT_EQ(rect_of(C::NextPageButton), c.next_page);
    // The previous button shares the row of the next one: 540 + 110 leaves a gap of 10 before 660.
    EXPECT_EQ(rect_of(C::PreviousPageButton), (Rect{540, c.next_page.y, 110, 24}));
    // Controls outside the groups never move.
    EXPECT_EQ(rect_of(C::SavedButton), control_spec(C::SavedButton).rect);
  }
}

// The label ends at 20 + 510 = 530, short of the previous button's left edge at 540, although
// Options shows no page buttons. The jump button is likewise given a place while hidden.
TEST(ScreenLayout, OptionsKeepsTheListLabelBesideThePageButtonsPlace) {
  const auto layout = screen_layout(Screen::Options, build_layout_groups());
  EXPECT_EQ(layout[static_cast<std::size_t>(C::ListLabel)].rect, (Rect{20, 86, 510, 22}));
  EXPECT_EQ(layout[static_cast<std::size_t>(C::JumpButton)].rect, (Rect{645, 110, 130, 32}));
  EXPECT_FALSE(layout[static_cast<std::size_t>(C::JumpButton)].visible);
}

TEST(ShowScreen, SwitchingBackGivesExactlyTheFirstLayout) {
  testing::UiFixture f;
  show_screen(f.state, Screen::Explore);
  // A copy of the window, so the later switches do not alter what is compared.
  native::MemoryWindow first = f.window;
  for (Screen s : kAllScreens) show_screen(f.state, s);
  // Search moves the walk controls down from 100 to 276, so the return to Explore has a real shift
  // to undo.
  show_screen(f.state, Screen::Search);
  show_screen(f.state, Screen::Explore);
  for (const ControlSpec& spec : control_table()) {
    EXPECT_EQ(f.window.at(spec.control).rect, first.at(spec.control).rect) << control_name(spec.control);
    EXPECT_EQ(f.window.at(spec.control).visible, first.at(spec.control).visible)
        << control_name(spec.control);
  }
  EXPECT_EQ(f.window.text(C::TitleLabel), "Explore");
  EXPECT_EQ(f.state.lists.screen, Screen::Explore);
}

TEST(ShowScreen, LeavesTheFocusWhereItWas) {
  testing::UiFixture f;
  // Explore hides this edit, and the focus still stays on it: a caller that wants it elsewhere has
  // to move it.
  f.window.set_focus(C::SearchEdit);
  show_screen(f.state, Screen::Explore);
  EXPECT_EQ(f.window.focus().control, C::SearchEdit);
}

TEST(ControlTable, IdsLeadBackToTheirControls) {
  std::set<int> ids;
  for (const ControlSpec& spec : control_table()) {
    // Zero marks a control without an id and may occur repeatedly; looking it up gives no control.
    if (spec.id == 0) continue;
    EXPECT_TRUE(ids.insert(spec.id).second) << spec.id;
    EXPECT_EQ(control_for_id(spec.id), spec.control);
  }
  // With 33 distinct ids, a lowest of 101 and a highest of 133, the range can have no gap.
  EXPECT_EQ(ids.size(), 33u);  // 101..133, each once
  EXPECT_EQ(*ids.begin(), 101);
  EXPECT_EQ(*ids.rbegin(), 133);
  EXPECT_EQ(control_for_id(0), std::nullopt);
}

// Only a line feed without a carriage return before it gains one; a lone carriage return stays. In
// "\r\r\n\n" the first \r is kept, the \r\n pair is left as it is, and the last \n becomes \r\n.
TEST(SetControlText, BringsEveryLineEndToCrLf) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb"},
      {"a\rb", "a\rb"},
      {"\r\r\n\n", "\r\r\n\r\n"},
      {"", ""},
      {"\n", "\r\n"},
      {"a\r", "a\r"},
      {"\n\r\n\r", "\r\n\r\n\r"},
      {"ab\n\ncd", "ab\r\n\r\ncd"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_crlf_line_ends(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vl::ui
