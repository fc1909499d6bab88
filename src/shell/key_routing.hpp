#pragma once

// What a key press or a control notification does, decided without touching
// the window: the message loop reads the inputs, asks here, and runs the
// answer (commands.hpp). The keys are the key table's (key_table.hpp), as
// Windows virtual-key codes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/controls.hpp"
#include "app/list_kind.hpp"
#include "app/screens.hpp"
#include "app/window.hpp"

namespace vl::ui {

inline constexpr int VK_BACKSPACE = 0x08;
inline constexpr int VK_TAB_KEY = 0x09;
inline constexpr int VK_ENTER = 0x0D;
inline constexpr int VK_ESCAPE_KEY = 0x1B;
inline constexpr int VK_SPACE_KEY = 0x20;
inline constexpr int VK_PAGE_UP = 0x21;
inline constexpr int VK_PAGE_DOWN = 0x22;
inline constexpr int VK_LEFT_KEY = 0x25;
inline constexpr int VK_UP_KEY = 0x26;
inline constexpr int VK_RIGHT_KEY = 0x27;
inline constexpr int VK_DOWN_KEY = 0x28;
inline constexpr int VK_ADD_KEY = 0x6B;  // the keypad's
inline constexpr int VK_SUBTRACT_KEY = 0x6D;
inline constexpr int VK_F1_KEY = 0x70;
inline constexpr int VK_F2_KEY = 0x71;
inline constexpr int VK_OEM_PLUS_KEY = 0xBB;
inline constexpr int VK_OEM_MINUS_KEY = 0xBD;
inline constexpr int VK_OPEN_BRACKET_KEY = 0xDB;
inline constexpr int VK_CLOSE_BRACKET_KEY = 0xDD;
constexpr int vk_letter(char upper) { return static_cast<int>(upper); }

struct KeyEvent {
  int key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool repeat = false;  // the key was already down
};

enum class ActionKind : std::uint8_t {
  PassOn,   // not consumed: dialog navigation, then translation and dispatch
  Nothing,  // consumed, nothing happens
  CancelSpeech,
  OpenSearch,  // destination
  RequestPlaceInfo,
  StartAtPcLocationOn,
  StartAtPcLocationOff,
  OpenHelp,
  ReturnToExplore,  // show Explore, focus the walk button, describe
  MyLocation,       // show Explore, describe, focus the walk button
  BackToExplore,    // show Explore, focus the walk button, no description
  ChangePage,       // delta, select_last; see only_if_page_changed
  RouteToSelection,
  NextTabStop,  // previous
  SubmitSearch,
  StartDriveTour,
  ActivateSelection,
  WalkKey,  // key, shift
  FaceHeading,
  ApplyTurnIncrement,
  ChangeOption,  // delta
  ShowCategories,
  PreviewSelectedPlace,
  FixTheMap,
  ShowDirectionalPlaces,  // ahead
  OpenRouteScreen,
  ShowSavedPlaces,
  OpenStreetPreview,
  RequestWeather,
  OpenOptions,
  WalkBeaconThenExplore,
  SelectAll,  // the focused edit's whole text
};

struct Action {
  ActionKind kind = ActionKind::PassOn;
  int key = 0;
  bool shift = false;
  int delta = 0;
  bool flag = false;  // select_last, destination, ahead or previous
  // Up and Down at a page's edge: consumed only when the page changed,
  // otherwise the key goes on to the list box.
  bool only_if_page_changed = false;
  friend bool operator==(const Action&, const Action&) = default;
};

std::string_view action_name(ActionKind kind);

// What the key routing looks at besides the key.
struct KeyContext {
  std::optional<Control> focus;  // none when the focus is outside the window
  Screen screen = Screen::Explore;
  ListKind list_kind = ListKind::SearchResults;
  bool destination_search = false;
  int list_selection = -1;  // of the focused list, when a list has focus
  int list_count = 0;
};

// Focus on the main window itself counts as the Virtual walk button.
std::optional<Control> routing_focus(const FocusState& focus);

// What the first row of the key table that fits the press runs
// (key_table.hpp); PassOn when none fits.
Action route_key(const KeyEvent& key, const KeyContext& context);

// The command table: what a control notification does.
struct CommandContext {
  ListKind list_kind = ListKind::SearchResults;
  bool muted = false;
};
inline constexpr int kSelectionChange = 1;
Action command_action(int control_id, int notification, const CommandContext& context);

}  // namespace vl::ui
