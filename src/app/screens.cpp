/*
 * Turns a choice of screen into the visibility and place of the window's controls. A constant
 * table gives each screen's switches and offsets, and plan_screen combines them with the creation
 * rectangles of the groups into a list of steps. show_screen applies those steps to the real
 * window, while screen_layout applies the same steps to a copy of the control table, so a layout
 * can be worked out without a window. The groups have to be built before either is called.
 */
#include "app/screens.hpp"

#include <array>

#include "app/app_state.hpp"
#include "app/budget_check.hpp"
#include "app/control_text.hpp"
#include "app/lists.hpp"

namespace vl::ui {
namespace {

struct ScreenRow {
  std::string_view title;
  std::string_view name;
  bool search;
  bool list;
  std::int32_t list_offset;
  bool page_buttons;
  std::int32_t page_y;
  bool route;
  bool options;
  std::int32_t walk_offset;
  std::int32_t transcript_height;
};

// Rows stand in the order of the Screen values, which index them. Where a list shows without the
// search group it moves up by 58, and the page buttons with it, from 144 to 86. Walk offset plus
// transcript height is 188 in each row (-176 + 364, -55 + 243), so the transcript's bottom edge
// stays put while its top moves.
constexpr std::array<ScreenRow, 7> kScreens{{
    {"Explore", "explore", false, false, 0, false, 86, false, false, -176, 364},
    {"Search", "search", true, true, 0, true, 144, false, false, 0, 188},
    {"Nearby", "nearby_places", false, true, -58, true, 86, false, false, -55, 243},
    {"Active route", "route_directions", false, false, 0, true, 86, true, false, 0, 188},
    {"Saved places", "saved_places", false, true, -58, true, 86, false, false, -55, 243},
    {"Street preview", "street_preview", false, true, -58, true, 86, false, false, -55, 243},
    {"Map and driving options", "options", false, true, -58, false, 86, false, true, -55, 243},
}};

const ScreenRow& row(Screen screen) { return kScreens[static_cast<std::size_t>(screen)]; }

LayoutGroup group_of(std::initializer_list<Control> controls) {
  LayoutGroup group;
  for (Control c : controls) group.entries.push_back({c, control_spec(c).rect});
  return group;
}

Rect shifted(Rect r, std::int32_t dy) {
  r.y += dy;
  return r;
}

}  // namespace

std::string_view screen_title(Screen screen) { return row(screen).title; }
std::string_view screen_name(Screen screen) { return row(screen).name; }

LayoutGroups build_layout_groups() {
  using C = Control;
  LayoutGroups g;
  g.search_group = group_of({C::SearchLabel, C::SearchEdit, C::FindButton});
  // ListLabel has to stay first: for the options screen plan_screen picks the label by its index
  // 0.
  g.list_group = group_of({C::ListLabel, C::PlacesList, C::JumpButton, C::RouteToButton, C::FixMapButton,
                           C::MoreAboutPlaceButton, C::DriveTourButton});
  g.walk_group = group_of({C::WalkButton, C::HeadingLabel, C::HeadingEdit, C::FaceButton, C::TurnLabel,
                           C::TurnEdit, C::ApplyButton, C::WalkBeaconButton, C::RoadsButton, C::WalkHint,
                           C::OptionsButton, C::WeatherButton, C::TranscriptLabel, C::TranscriptEdit});
  g.route_group = group_of({C::RouteLabel, C::DirectionsList, C::FollowButton, C::RecalcButton,
                            C::CancelRouteButton, C::RouteBeaconButton});
  g.options_group = group_of({C::IncreaseButton, C::DecreaseButton});
  return g;
}

ScreenPlan plan_screen(Screen screen, const LayoutGroups& groups) {
  const ScreenRow& s = row(screen);
  ScreenPlan plan;
  plan.title = s.title;
  auto& steps = plan.steps;

  // Search, route and options controls keep their creation place, so their steps only show or
  // hide; the rectangle is carried along but not applied.
  for (const LayoutEntry& e : groups.search_group.entries)
    steps.push_back({e.control, s.search, false, e.rect});

  for (std::size_t i = 0; i < groups.list_group.entries.size(); ++i) {
    const LayoutEntry& e = groups.list_group.entries[i];
    bool visible = s.list;
    // The options rows use the list box alone, under its label.
    if (screen == Screen::Options && e.control != Control::PlacesList) visible = (i == 0);
    steps.push_back({e.control, visible, true, shifted(e.rect, s.list_offset)});
  }

  // The page buttons are in no group: x and size are fixed here and only y depends on the screen.
  steps.push_back({Control::PreviousPageButton, s.page_buttons, true, {540, s.page_y, 110, 24}});
  steps.push_back({Control::NextPageButton, s.page_buttons, true, {660, s.page_y, 115, 24}});

  for (const LayoutEntry& e : groups.route_group.entries)
    steps.push_back({e.control, s.route, false, e.rect});
  for (const LayoutEntry& e : groups.options_group.entries)
    steps.push_back({e.control, s.options, false, e.rect});

  // The walk controls show on every screen; the transcript's height is replaced, not added to.
  for (const LayoutEntry& e : groups.walk_group.entries) {
    Rect r = shifted(e.rect, s.walk_offset);
    if (e.control == Control::TranscriptEdit) r.height = s.transcript_height;
    steps.push_back({e.control, true, true, r});
  }
  return plan;
}

std::vector<ControlPlacement> screen_layout(Screen screen, const LayoutGroups& groups) {
  std::vector<ControlPlacement> out;
  for (const ControlSpec& spec : control_table()) out.push_back({spec.control, true, spec.rect});
  for (const PlanStep& step : plan_screen(screen, groups).steps) {
    // Indexing by the control's value relies on control_table listing the controls in the order of
    // their values.
    ControlPlacement& p = out[static_cast<std::size_t>(step.control)];
    p.visible = step.visible;
    if (step.move) p.rect = step.rect;
  }
  return out;
}

void show_screen(AppState& state, Screen screen) {
  // Compares the old screen with the new one, so it has to come before the assignment below;
  // showing Options again while on it does not count as leaving.
  if (state.lists.screen == Screen::Options && screen != Screen::Options) keep_new_data_budget(state);
  state.lists.screen = screen;
  ScreenPlan plan = plan_screen(screen, state.controls.groups);
  // The heading is taken from state.lists, which by now holds the new screen.
  set_control_text(state, state.controls.title_label, screen_heading(state.lists));
  UiWindow& window = *state.window;
  for (const PlanStep& step : plan.steps) {
    window.set_visible(step.control, step.visible);
    if (step.move) window.place(step.control, step.rect);
  }
}

}  // namespace vl::ui
