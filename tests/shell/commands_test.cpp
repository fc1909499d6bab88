/*
 * Drives handle_key_down and handle_command against an in-memory window, speech and shell, then
 * checks the return value, the state, the focus, the speech and the recorded feature calls. A test
 * first builds a UiFixture, which clears the shared script, so script() may be set up only after
 * that. The event or command then runs against f.state, and the recorders leave their traces in
 * script().calls. Those lists are compared whole, so an extra, missing or reordered call fails a
 * test.
 */
#include <gtest/gtest.h>

#include "feature_recorders.hpp"
#include "shell/commands.hpp"

namespace vl::ui {
namespace {

using testing::script;
using Calls = std::vector<std::string>;

TEST(HandleKeyDown, UpAtTheFirstRowIsConsumedOnlyWhenThePageChanged) {
  for (int step : {1, 0}) {
    // A new fixture for each step empties the call list, so one entry is expected in both rounds.
    // It must come before page_step is set, or the reset would undo the setting.
    testing::UiFixture f;
    script().page_step = step;
    // Page 1 leaves room to go back: with step 1 the recorder computes 1 + (-1 * 1) = 0 and stores
    // it, with step 0 the page stays at 1.
    f.state.lists.page = 1;
    f.window.set_focus(Control::PlacesList);
    f.window.at(Control::PlacesList).list_selection = 0;
    f.window.at(Control::PlacesList).list_count = 10;
    EXPECT_EQ(handle_key_down(f.state, {VK_UP_KEY}), step != 0);
    EXPECT_EQ(script().calls, (Calls{"change_page -1 true"}));
  }
}

TEST(HandleKeyDown, DownOnTheLastRowOfTheLastPageReachesTheList) {
  testing::UiFixture f;
  // The page cannot move and row 3 of 4 is the last, so false is expected: the key is left for the
  // list control to handle.
  script().page_step = 0;
  f.window.set_focus(Control::DirectionsList);
  f.window.at(Control::DirectionsList).list_selection = 3;
  f.window.at(Control::DirectionsList).list_count = 4;
  EXPECT_FALSE(handle_key_down(f.state, {VK_DOWN_KEY}));
}

TEST(HandleKeyDown, EscapeReturnsToExploreWithTheWalkButtonFocused) {
  testing::UiFixture f;
  show_screen(f.state, Screen::Search);
  f.window.set_focus(Control::SearchEdit);
  EXPECT_TRUE(handle_key_down(f.state, {VK_ESCAPE_KEY}));
  EXPECT_EQ(f.state.lists.screen, Screen::Explore);
  EXPECT_EQ(f.window.focus().control, Control::WalkButton);
  EXPECT_FALSE(f.window.at(Control::SearchEdit).visible);
  EXPECT_EQ(script().calls, (Calls{"describe_location"}));
}

TEST(HandleKeyDown, F2IsConsumedWithOrWithoutTheLibrary) {
  testing::UiFixture f;
  EXPECT_TRUE(handle_key_down(f.state, {VK_F2_KEY}));
  EXPECT_EQ(f.speech.cancels, 1);
  // With no speech object the key must still count as handled, and the handler must not go through
  // the null pointer.
  f.state.nvda = nullptr;
  EXPECT_TRUE(handle_key_down(f.state, {VK_F2_KEY}));
}

TEST(HandleKeyDown, StartLocationShortcutsStoreTheirAnswer) {
  testing::UiFixture f;
  f.window.set_focus(Control::WalkButton);
  // The values after the key are Ctrl, then Shift: {'L', true} is Ctrl+L and {'L', true, true} is
  // Ctrl+Shift+L.
  EXPECT_TRUE(handle_key_down(f.state, {'L', true}));
  EXPECT_TRUE(f.state.start_at_pc_location);
  // Once on, a second Ctrl+L changes nothing and says nothing of it.
  EXPECT_TRUE(handle_key_down(f.state, {'L', true}));
  EXPECT_TRUE(handle_key_down(f.state, {'L', true, true}));
  EXPECT_FALSE(f.state.start_at_pc_location);
  // Both Ctrl+L presses save true and ask for the location again, while switching off saves false
  // and asks for nothing.
  EXPECT_EQ(script().calls, (Calls{"save_preferences true", "request_pc_location", "save_preferences true",
                                   "request_pc_location", "save_preferences false"}));
  EXPECT_EQ(f.speech.spoken, (Calls{std::string(kStartAtPcLocationOn), std::string(kStartAtPcLocationOff)}));
}

TEST(HandleKeyDown, TabOnTheTranscriptMovesToTheNextTabStop) {
  testing::UiFixture f;
  f.window.set_focus(Control::TranscriptEdit);
  EXPECT_TRUE(handle_key_down(f.state, {VK_TAB_KEY, false, true}));
  EXPECT_EQ(f.window.log, (Calls{"tab stop: previous from transcript_edit"}));
}

TEST(HandleCommand, OptionsButtonShowsTheOptionsListAndExplainsIt) {
  testing::UiFixture f;
  // Starting on a page other than 0 makes the reset to the first page visible.
  f.state.lists.page = 3;
  handle_command(f.state, ID_OPTIONS, 0);
  EXPECT_EQ(f.state.lists.kind, ListKind::Options);
  EXPECT_EQ(f.state.lists.page, 0u);
  EXPECT_EQ(f.state.lists.screen, Screen::Options);
  EXPECT_EQ(f.window.focus().control, Control::PlacesList);
  EXPECT_EQ(script().calls, (Calls{"fill_list"}));
  EXPECT_EQ(f.speech.spoken, (Calls{std::string(kOptionsIntro)}));
}

TEST(HandleCommand, WalkBeaconButtonTogglesTheBeaconAndReturnsToExplore) {
  testing::UiFixture f;
  show_screen(f.state, Screen::Options);
  handle_command(f.state, ID_WALK_BEACON, 0);
  // 75 is the code of the letter K: the button runs the walk key's own handler, without Shift.
  EXPECT_EQ(script().calls, (Calls{"handle_walk_key 75"}));
  EXPECT_EQ(f.state.lists.screen, Screen::Explore);
  EXPECT_EQ(f.window.focus().control, Control::WalkButton);
}

TEST(HandleCommand, FixTheMapOpensTheCorrectionPageOrSaysWhereItIs) {
  struct Case {
    bool google;
    bool can_start;
    Calls started;
    Calls spoken;
  } cases[] = {
      {false, true, {"https://www.openstreetmap.org/fixthemap"}, {}},
      {false,
       false,
       {"https://www.openstreetmap.org/fixthemap"},
       {"Open https://www.openstreetmap.org/fixthemap in your browser."}},
      {true, true, {}, {std::string(kGoogleFixTheMap)}},
  };
  // A refused start is still recorded, so the second case expects both the attempt and the spoken
  // address. The third case lets a start succeed, so its empty list shows that google_mode alone
  // held the browser back.
  for (const Case& c : cases) {
    testing::UiFixture f;
    f.state.settings.google_mode = c.google;
    f.shell.can_start = c.can_start;
    handle_command(f.state, ID_FIX_MAP, 0);
    EXPECT_EQ(f.shell.started, c.started);
    EXPECT_EQ(f.speech.spoken, c.spoken);
  }
}

}  // namespace
}  // namespace vl::ui
