// The route screen's keys against the guide's list of them and the
// screen's buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>

#include "app/screens.hpp"
#include "screens/guide.hpp"
#include "shell/key_routing.hpp"

namespace vl::ui {
namespace {

using A = ActionKind;
using C = Control;

KeyContext on(std::optional<C> focus, Screen screen) {
  KeyContext c;
  c.focus = focus;
  c.screen = screen;
  return c;
}

// The guide's sentences on the route screen: from "The route screen" to
// the walk view.
std::string guide_on_route_screen() {
  const std::string guide(built_in_guide());
  const std::size_t from = guide.find("The route screen");
  const std::size_t to = from == std::string::npos ? from : guide.find("walk view.", from);
  return to == std::string::npos ? std::string() : guide.substr(from, to - from);
}

KeyEvent parse_key(const std::string& name) {
  KeyEvent k;
  std::string rest = name;
  if (rest.starts_with("Shift+")) {
    k.shift = true;
    rest.erase(0, 6);
  }
  k.key = rest == "Enter"       ? VK_ENTER
          : rest == "Escape"    ? VK_ESCAPE_KEY
          : rest == "Backspace" ? VK_BACKSPACE
                                : rest.at(0);
  return k;
}

TEST(RouteScreenKeys, TheGuideNamesEveryKeyOfTheScreenAndEachDoesWhatItsButtonDoes) {
  const std::string text = guide_on_route_screen();
  ASSERT_FALSE(text.empty());
  KeyContext directions = on(C::DirectionsList, Screen::RouteDirections);
  directions.list_selection = 1;
  directions.list_count = 3;
  const std::span<const ControlSpec> table = control_table();

  // "Follow (F)": the button of that caption and the key do one thing.
  std::set<C> named_buttons;
  const std::regex pair(R"(([A-Z][a-z]+(?: [a-z]+)?) \(((?:Shift\+)?[A-Z])\))");
  for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
    const std::string caption = (*it)[0];
    const auto button = std::find_if(table.begin(), table.end(),
                                     [&](const ControlSpec& spec) { return spec.caption == caption; });
    ASSERT_NE(button, table.end()) << caption;
    named_buttons.insert(button->control);
    EXPECT_EQ(route_key(parse_key((*it)[2]), directions), command_action(button->id, 0, {})) << caption;
  }
  // Every button of the screen is among them.
  for (const LayoutEntry& entry : build_layout_groups().route_group.entries) {
    if (control_spec(entry.control).cls == ControlClass::Button) {
      EXPECT_TRUE(named_buttons.contains(entry.control)) << control_name(entry.control);
    }
  }

  // Every key the guide names is answered there.
  std::set<std::string> named;
  const std::regex key_name(R"(\b(?:Shift\+)?(?:[A-Z]|Enter|Escape|Backspace)\b)");
  for (std::sregex_iterator it(text.begin(), text.end(), key_name), end; it != end; ++it)
    named.insert((*it)[0]);
  EXPECT_EQ(named, (std::set<std::string>{"F", "Shift+G", "U", "K", "Enter", "Escape", "Backspace", "T",
                                          "Shift+T", "W", "X"}));
  for (const std::string& name : named) {
    const Action got = route_key(parse_key(name), directions);
    EXPECT_NE(got.kind, A::PassOn) << name;
    EXPECT_NE(got.kind, A::Nothing) << name;
  }
  EXPECT_EQ(route_key(parse_key("Enter"), directions), command_action(ID_FOLLOW, 0, {}));
  EXPECT_EQ(route_key(parse_key("Escape"), directions).kind, A::ReturnToExplore);
  EXPECT_EQ(route_key(parse_key("Backspace"), directions).kind, A::BackToExplore);
  for (const char* walk_too : {"F", "T", "Shift+T", "W", "X"}) {
    EXPECT_EQ(route_key(parse_key(walk_too), directions),
              route_key(parse_key(walk_too), on(C::WalkButton, Screen::Explore)))
        << walk_too;
  }

  // And the screen answers no key of its own beyond them: every other key
  // there does what it does outside the list (F1, F2) or is the
  // list box's own (paging).
  const std::set<int> paging{VK_PAGE_UP, VK_PAGE_DOWN, VK_UP_KEY, VK_DOWN_KEY};
  for (int code = 1; code < 256; ++code) {
    for (bool with_shift : {false, true}) {
      KeyEvent k{code};
      k.shift = with_shift;
      const std::string base = code == VK_ENTER        ? std::string("Enter")
                               : code == VK_ESCAPE_KEY ? std::string("Escape")
                               : code == VK_BACKSPACE  ? std::string("Backspace")
                                                       : std::string(1, static_cast<char>(code));
      const Action here = route_key(k, directions);
      if (named.contains((with_shift ? "Shift+" : "") + base) || paging.contains(code) ||
          here.kind == A::PassOn)
        continue;
      // Shift changes nothing on a key that has no Shift form of its own.
      if (with_shift && named.contains(base) && here == route_key(KeyEvent{code}, directions)) continue;
      EXPECT_EQ(here, route_key(k, on(std::nullopt, Screen::RouteDirections)))
          << code << (with_shift ? " with Shift" : "");
    }
  }
}

}  // namespace
}  // namespace vl::ui
