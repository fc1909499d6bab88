#pragma once

// Screens are choices of which control groups show and where they sit. A
// group remembers each control's creation rectangle, and a screen only adds
// fixed offsets to those, so any sequence of switches gives the same layout.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/controls.hpp"

namespace vl::ui {

struct AppState;

enum class Screen : std::uint8_t {
  Explore = 0,
  Search = 1,
  NearbyPlaces = 2,
  RouteDirections = 3,
  SavedPlaces = 4,
  StreetPreview = 5,
  Options = 6,
};

inline constexpr Screen kAllScreens[] = {Screen::Explore,         Screen::Search,      Screen::NearbyPlaces,
                                         Screen::RouteDirections, Screen::SavedPlaces, Screen::StreetPreview,
                                         Screen::Options};

std::string_view screen_title(Screen screen);
std::string_view screen_name(Screen screen);

struct LayoutEntry {
  Control control;
  Rect rect;  // as created
};

struct LayoutGroup {
  std::vector<LayoutEntry> entries;
};

struct LayoutGroups {
  LayoutGroup search_group;
  LayoutGroup list_group;
  LayoutGroup walk_group;
  LayoutGroup route_group;
  LayoutGroup options_group;
};

// The five groups with the rectangles of the control table.
LayoutGroups build_layout_groups();

// One step of a screen switch: show or hide a control, and place it when
// `move` is set.
struct PlanStep {
  Control control;
  bool visible;
  bool move;
  Rect rect;
  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

struct ScreenPlan {
  std::string_view title;
  std::vector<PlanStep> steps;  // in the order they are applied
};

ScreenPlan plan_screen(Screen screen, const LayoutGroups& groups);

// Where every one of the 44 controls is and whether it shows once `screen`
// is applied, in creation order. Controls outside the groups never change.
struct ControlPlacement {
  Control control;
  bool visible;
  Rect rect;
  friend bool operator==(const ControlPlacement&, const ControlPlacement&) = default;
};
std::vector<ControlPlacement> screen_layout(Screen screen, const LayoutGroups& groups);

// Switches the visible screen. Never moves the keyboard focus: each caller
// sets it.
void show_screen(AppState& state, Screen screen);

}  // namespace vl::ui
