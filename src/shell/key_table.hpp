#pragma once

// Every key of every screen in one table, read from the top: the first row
// whose place, key and modifiers fit a press is what the press does. A new
// key is a new row; a row with an earlier place and the same key shadows
// the later ones, which is how a list takes Backspace from the walk view.

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/key_routing.hpp"

namespace vl::ui {

// Where a row applies: the control with the focus, some narrowed by the
// screen or the list on show.
enum class KeyPlace : std::uint8_t {
  Anywhere,  // also with the focus outside the window
  AnyEdit,   // the search field, the two degree fields and the transcript
  Lists,     // the places list or the route screen's directions
  ListsFirstRow,
  ListsLastRow,
  RouteScreen,  // its directions list
  PlaceList,    // every list of the places list: places, results, saved places, roads, options
  PlaceListButOptions,
  SavedPlaces,
  DestinationResults,  // the results of a destination search
  CategoryPlaces,
  Options,
  Transcript,
  SearchBox,
  HeadingField,
  TurnField,
  // The walk button in front of a list of places, saved places, roads or
  // options, which a followed route's directions are not.
  WalkButtonBeforeList,
  WalkView,  // the Virtual walk button, or the main window itself
};

std::string_view key_place_name(KeyPlace place);
bool key_place_applies(KeyPlace place, const KeyContext& context);

// A modifier held (Yes), not held (No) or either.
enum class Mod : std::uint8_t { No, Yes, Any };
struct Mods {
  Mod ctrl = Mod::No;
  Mod shift = Mod::Any;
  Mod alt = Mod::No;
};

// The walk view's commands. handle_walk_key knows a press only by its key
// and Shift, so their rows take neither Ctrl nor Alt.
enum class WalkCommand : std::uint8_t {
  None,
  StepWest,
  StepNorth,
  StepEast,
  StepSouth,
  StepForward,
  StepBack,
  TurnLeft,
  TurnRight,
  TurnLeftOneDegree,
  TurnRightOneDegree,
  LongerStep,
  ShorterStep,
  AllPlaces,
  Describe,
  FullAddress,
  AroundMe,
  AheadOfMe,
  Categories,
  NearestPlaces,
  PlaceInfo,
  Beacon,
  StreetPreview,
  Snap,
  Bookmark,
  SavedPlaces,
  CheckMap,
  Mute,
  Coordinates,
  Centre,
  Undo,
  Follow,
  NextInstruction,
  RouteSummary,
  RoutePrompt,
  Recalculate,
  EndOrCancel,
  PauseDrive,
  Weather,
  Options,
  Help,
};

inline constexpr int kAnyKey = -1;

struct KeyRow {
  KeyPlace place;
  int key;  // a virtual-key code, or kAnyKey
  Mods mods;
  // What the press runs. A WalkKey without a key is the key as pressed,
  // for handle_walk_key, which runs the row's walk command.
  Action action;
  WalkCommand walk = WalkCommand::None;
  bool runs_held = true;  // false: a held key's repeats do nothing
};

std::span<const KeyRow> key_table();

bool mods_fit(const Mods& mods, const KeyEvent& key);

// The first row that fits the press there, or null: the key goes on to
// dialog navigation.
const KeyRow* find_key_row(const KeyEvent& key, const KeyContext& context);

// The command of a walk-view key; only the code's low 16 bits count.
WalkCommand walk_row_command(int key, bool shift);

// Actions as the rows and the command table write them.
namespace actions {

constexpr Action act(ActionKind kind) { return Action{kind}; }

constexpr Action with_flag(ActionKind kind, bool flag) {
  Action a{kind};
  a.flag = flag;
  return a;
}

constexpr Action walk_key(int key, bool shift) {
  Action a{ActionKind::WalkKey};
  a.key = key;
  a.shift = shift;
  return a;
}

constexpr Action change_page(int delta, bool select_last, bool only_if_page_changed = false) {
  Action a{ActionKind::ChangePage};
  a.delta = delta;
  a.flag = select_last;
  a.only_if_page_changed = only_if_page_changed;
  return a;
}

constexpr Action change_option(int delta) {
  Action a{ActionKind::ChangeOption};
  a.delta = delta;
  return a;
}

}  // namespace actions

}  // namespace vl::ui
