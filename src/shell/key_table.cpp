/*
 * Holds the key bindings as one constant array and answers lookups by scanning it from the top. A
 * row fits when its key, its modifiers and its place all match the press and its context, and the
 * first fit wins, so the order of the rows is part of the behaviour. find_key_row serves the
 * routing with the whole context, while walk_row_command scans the same rows again by key and
 * Shift alone to name a walk command.
 */
#include "shell/key_table.hpp"

#include <algorithm>
#include <array>

namespace vl::ui {
namespace {

using namespace actions;
using A = ActionKind;
using M = Mod;
using P = KeyPlace;
using W = WalkCommand;

// The three values stand for Ctrl, Shift and Alt, in that order. Any accepts both states, so kCtrl
// also fits Ctrl+Shift and Ctrl+Alt.
constexpr Mods kAnyMods{M::Any, M::Any, M::Any};
constexpr Mods kCtrl{M::Yes, M::Any, M::Any};
constexpr Mods kCtrlNoShift{M::Yes, M::No, M::Any};
constexpr Mods kCtrlShift{M::Yes, M::Yes, M::Any};
// Refuses Alt as well, so Ctrl+Alt+A, which is how Windows reports AltGr+A, does not select the
// text of an edit.
constexpr Mods kCtrlAlone{M::Yes, M::No, M::No};
constexpr Mods kNoCtrl{M::No, M::Any, M::Any};
// Leaves Shift open, so W and Shift+W do the same; keys whose two forms differ use kPlain and
// kShift in a pair of rows.
constexpr Mods kNoCtrlAlt{M::No, M::Any, M::No};
constexpr Mods kPlain{M::No, M::No, M::No};
constexpr Mods kShift{M::No, M::Yes, M::No};
constexpr Mods kNoShift{M::Any, M::No, M::Any};
constexpr Mods kWithShift{M::Any, M::Yes, M::Any};

// Key 0 tells route_key to fill in the key and Shift of the press, which lets the walk rows share
// one action.
constexpr Action kAsPressed{A::WalkKey};

// Leaves walk at None and runs_held at true, so a held key keeps running the action.
constexpr KeyRow row(P place, int key, Mods mods, Action action) { return {place, key, mods, action}; }

// The route screen's letters, as on the walk view; a held one does nothing.
constexpr KeyRow route_letter(int key, Mods mods) {
  // The action carries a fixed key, with Shift read from the modifiers: kPlain gives false and
  // kShift gives true, so G with kShift sends walk_key('G', true). Any would count as no Shift.
  // The walk command stays None, because such commands belong to walk view rows only.
  return {P::RouteScreen, key, mods, walk_key(key, mods.shift == M::Yes), W::None, false};
}

// The action says only that the key goes on as pressed; the command is what walk_row_command later
// finds for it. Repeats of a held key are swallowed.
constexpr KeyRow walk(int key, Mods mods, W command) {
  return {P::WalkView, key, mods, kAsPressed, command, false};
}

constexpr int L(char upper) { return vk_letter(upper); }

// For the same key, a narrow place has to stand above a wider one. Backspace on a category's
// places reaches ShowCategories before the general PlaceList row, and on the walk button in front
// of saved places it returns to Explore before the walk view's Undo is tried. F1 is taken by its
// Anywhere row, yet its walk row still answers walk_row_command. The kAnyKey row has to stay last,
// since it would hide any walk view row without Ctrl or Alt placed below it.
constexpr KeyRow kRows[] = {
    row(P::Anywhere, VK_F2_KEY, kAnyMods, act(A::CancelSpeech)),
    row(P::Anywhere, L('D'), kCtrl, with_flag(A::OpenSearch, true)),
    row(P::Anywhere, L('F'), kCtrl, with_flag(A::OpenSearch, false)),
    row(P::Anywhere, L('I'), kCtrl, act(A::RequestPlaceInfo)),
    row(P::Anywhere, L('L'), kCtrlNoShift, act(A::StartAtPcLocationOn)),
    row(P::Anywhere, L('L'), kCtrlShift, act(A::StartAtPcLocationOff)),
    row(P::Anywhere, VK_F1_KEY, kAnyMods, act(A::OpenHelp)),
    row(P::Anywhere, VK_ESCAPE_KEY, kAnyMods, act(A::ReturnToExplore)),
    // The edits of the window do not select their text on Ctrl+A themselves.
    row(P::AnyEdit, L('A'), kCtrlAlone, act(A::SelectAll)),

    row(P::Lists, VK_PAGE_UP, kAnyMods, change_page(-1, false)),
    row(P::Lists, VK_PAGE_DOWN, kAnyMods, change_page(+1, false)),
    // Up and Down at a page's edge cross to the next page, or else are the
    // list box's.
    row(P::ListsFirstRow, VK_UP_KEY, kAnyMods, change_page(-1, true, true)),
    row(P::ListsLastRow, VK_DOWN_KEY, kAnyMods, change_page(+1, false, true)),

    // The route list's letters are its buttons' (Follow, Route beacon,
    // Recalc, Cancel); T and Shift+T read the route and W and X step, as the
    // walk view does, since the route's own sentence names them. The arrows
    // stay the list's.
    route_letter(L('F'), kPlain),
    route_letter(L('K'), kPlain),
    route_letter(L('U'), kPlain),
    route_letter(L('T'), kPlain),
    route_letter(L('T'), kShift),
    route_letter(L('G'), kShift),
    route_letter(L('W'), kPlain),
    route_letter(L('X'), kPlain),

    row(P::PlaceList, L('G'), kNoCtrl, act(A::RouteToSelection)),
    row(P::PlaceList, L('I'), kNoCtrl, act(A::RequestPlaceInfo)),
    // The beacon toward the selected row, as from the walk view.
    row(P::PlaceListButOptions, L('K'), kNoCtrl, walk_key(L('K'), false)),
    row(P::SavedPlaces, L('B'), kNoCtrl, walk_key(L('B'), false)),

    row(P::Transcript, VK_TAB_KEY, kNoShift, with_flag(A::NextTabStop, false)),
    row(P::Transcript, VK_TAB_KEY, kWithShift, with_flag(A::NextTabStop, true)),

    row(P::SearchBox, VK_ENTER, kAnyMods, act(A::SubmitSearch)),
    row(P::PlaceList, VK_ENTER, kCtrlShift, act(A::StartDriveTour)),
    row(P::PlaceList, VK_ENTER, kCtrlNoShift, act(A::RouteToSelection)),
    row(P::DestinationResults, VK_ENTER, kNoCtrl, act(A::RouteToSelection)),
    row(P::PlaceList, VK_ENTER, kNoCtrl, act(A::ActivateSelection)),
    row(P::RouteScreen, VK_ENTER, kAnyMods, walk_key(L('F'), false)),
    row(P::HeadingField, VK_ENTER, kAnyMods, act(A::FaceHeading)),
    row(P::TurnField, VK_ENTER, kAnyMods, act(A::ApplyTurnIncrement)),

    row(P::Options, VK_LEFT_KEY, kAnyMods, change_option(-1)),
    row(P::Options, VK_RIGHT_KEY, kAnyMods, change_option(+1)),

    // Backspace on a list goes back, never undoing a move, even while the
    // walk button still has the focus in front of a list.
    row(P::RouteScreen, VK_BACKSPACE, kNoCtrlAlt, act(A::BackToExplore)),
    row(P::CategoryPlaces, VK_BACKSPACE, kNoCtrlAlt, act(A::ShowCategories)),
    row(P::PlaceList, VK_BACKSPACE, kNoCtrlAlt, act(A::ReturnToExplore)),
    row(P::WalkButtonBeforeList, VK_BACKSPACE, kNoCtrlAlt, act(A::ReturnToExplore)),

    row(P::WalkView, VK_TAB_KEY, kAnyMods, act(A::PassOn)),  // dialog navigation
    walk(VK_LEFT_KEY, kNoCtrlAlt, W::StepWest),
    walk(VK_UP_KEY, kNoCtrlAlt, W::StepNorth),
    walk(VK_RIGHT_KEY, kNoCtrlAlt, W::StepEast),
    walk(VK_DOWN_KEY, kNoCtrlAlt, W::StepSouth),
    walk(L('W'), kNoCtrlAlt, W::StepForward),
    walk(L('X'), kNoCtrlAlt, W::StepBack),
    walk(L('Q'), kPlain, W::TurnLeft),
    walk(L('Q'), kShift, W::TurnLeftOneDegree),
    walk(L('E'), kPlain, W::TurnRight),
    walk(L('E'), kShift, W::TurnRightOneDegree),
    walk(VK_ADD_KEY, kNoCtrlAlt, W::LongerStep),
    walk(VK_OEM_PLUS_KEY, kNoCtrlAlt, W::LongerStep),
    walk(VK_CLOSE_BRACKET_KEY, kNoCtrlAlt, W::LongerStep),
    walk(VK_SUBTRACT_KEY, kNoCtrlAlt, W::ShorterStep),
    walk(VK_OEM_MINUS_KEY, kNoCtrlAlt, W::ShorterStep),
    walk(VK_OPEN_BRACKET_KEY, kNoCtrlAlt, W::ShorterStep),
    walk(VK_ENTER, kNoCtrlAlt, W::AllPlaces),
    walk(L('P'), kNoCtrlAlt, W::AllPlaces),
    walk(VK_SPACE_KEY, kPlain, W::Describe),
    walk(VK_SPACE_KEY, kShift, W::FullAddress),
    walk(L('O'), kNoCtrlAlt, W::AroundMe),
    walk(L('A'), kNoCtrlAlt, W::AheadOfMe),
    walk(L('N'), kNoCtrlAlt, W::Categories),
    walk(L('L'), kNoCtrlAlt, W::NearestPlaces),
    walk(L('I'), kNoCtrlAlt, W::PlaceInfo),
    walk(L('K'), kNoCtrlAlt, W::Beacon),
    walk(L('V'), kNoCtrlAlt, W::StreetPreview),
    walk(L('S'), kNoCtrlAlt, W::Snap),
    walk(L('B'), kNoCtrlAlt, W::Bookmark),
    walk(L('J'), kNoCtrlAlt, W::SavedPlaces),
    walk(L('R'), kNoCtrlAlt, W::CheckMap),
    walk(L('M'), kNoCtrlAlt, W::Mute),
    walk(L('C'), kNoCtrlAlt, W::Coordinates),
    walk(L('H'), kNoCtrlAlt, W::Centre),
    walk(VK_BACKSPACE, kNoCtrlAlt, W::Undo),
    walk(L('F'), kNoCtrlAlt, W::Follow),
    walk(L('T'), kPlain, W::NextInstruction),
    walk(L('T'), kShift, W::RouteSummary),
    walk(L('G'), kPlain, W::RoutePrompt),
    walk(L('G'), kShift, W::Recalculate),
    walk(L('U'), kNoCtrlAlt, W::EndOrCancel),
    walk(L('D'), kNoCtrlAlt, W::PauseDrive),
    walk(L('Y'), kNoCtrlAlt, W::Weather),
    walk(L('Z'), kNoCtrlAlt, W::Options),
    walk(VK_F1_KEY, kNoCtrlAlt, W::Help),
    // The walk view keeps every other key it gets, doing nothing.
    walk(kAnyKey, kNoCtrlAlt, W::None),
};

// Checks at compile time that each row with a walk command sits on the walk view, refuses Ctrl and
// Alt, and sends the key as pressed. A command that needed Ctrl could not be found by
// walk_row_command, which tests a press without it.
constexpr bool walk_rows_take_only_shift() {
  return std::all_of(std::begin(kRows), std::end(kRows), [](const KeyRow& r) {
    // Rows without a command are exempt, such as Tab, which is passed on, and the closing kAnyKey
    // row.
    return r.walk == W::None ||
           (r.place == P::WalkView && r.mods.ctrl == M::No && r.mods.alt == M::No && r.action == kAsPressed);
  });
}
static_assert(walk_rows_take_only_shift());

// Indexed by the value of KeyPlace, so the order must follow the enum: Anywhere is 0 and WalkView
// is 17.
constexpr std::array<std::string_view, 18> kPlaceNames{"anywhere",
                                                       "any edit",
                                                       "lists",
                                                       "lists, first row",
                                                       "lists, last row",
                                                       "route screen",
                                                       "place list",
                                                       "place list but options",
                                                       "saved places",
                                                       "destination results",
                                                       "category places",
                                                       "options",
                                                       "transcript",
                                                       "search box",
                                                       "heading field",
                                                       "turn field",
                                                       "walk button before a list",
                                                       "walk view"};
// Counts up to WalkView, so a place added after it has to take its name in this check.
static_assert(kPlaceNames.size() == static_cast<std::size_t>(KeyPlace::WalkView) + 1);

// For No and Yes the state must match exactly: No with the key up compares false with false and
// fits, No with the key down does not.
bool fits(Mod mod, bool down) { return mod == Mod::Any || (mod == Mod::Yes) == down; }

// An empty focus equals no control, so this is false when the focus is outside the window.
bool is_list(const std::optional<Control>& focus) {
  return focus == Control::PlacesList || focus == Control::DirectionsList;
}

}  // namespace

std::string_view key_place_name(KeyPlace place) { return kPlaceNames[static_cast<std::size_t>(place)]; }

// Several places can apply at once: with the options list focused, Anywhere, Lists, PlaceList and
// Options all do. The order of the table decides between them.
bool key_place_applies(KeyPlace place, const KeyContext& c) {
  const bool places = c.focus == Control::PlacesList;
  switch (place) {
    case KeyPlace::Anywhere:
      return true;
    case KeyPlace::AnyEdit:
      // The focus is tested first, because an empty optional must not be dereferenced. The
      // control's class decides, so an edit needs no mention by name here.
      return c.focus && control_spec(*c.focus).cls == ControlClass::Edit;
    case KeyPlace::Lists:
      return is_list(c.focus);
    case KeyPlace::ListsFirstRow:
      // The selection is -1 when no row is selected, which does not count as the first row.
      return is_list(c.focus) && c.list_selection == 0;
    case KeyPlace::ListsLastRow:
      // A list with a single row is at its first and last row together, so both Up and Down try
      // another page. An empty list passes too, since -1 equals 0 - 1; the row's
      // only_if_page_changed then leaves the key to the list box if the page stays.
      return is_list(c.focus) && c.list_selection == c.list_count - 1;
    case KeyPlace::RouteScreen:
      return c.focus == Control::DirectionsList;
    case KeyPlace::PlaceList:
      return places;
    case KeyPlace::PlaceListButOptions:
      // The options share the places list control, so only the screen tells them apart; there K
      // falls through to the list box.
      return places && c.screen != Screen::Options;
    case KeyPlace::SavedPlaces:
      return places && c.screen == Screen::SavedPlaces;
    case KeyPlace::DestinationResults:
      return places && c.destination_search && c.list_kind == ListKind::SearchResults;
    case KeyPlace::CategoryPlaces:
      return places && c.list_kind == ListKind::CategoryPlaces;
    case KeyPlace::Options:
      return places && c.screen == Screen::Options;
    case KeyPlace::Transcript:
      return c.focus == Control::TranscriptEdit;
    case KeyPlace::SearchBox:
      return c.focus == Control::SearchEdit;
    case KeyPlace::HeadingField:
      return c.focus == Control::HeadingEdit;
    case KeyPlace::TurnField:
      return c.focus == Control::TurnEdit;
    case KeyPlace::WalkButtonBeforeList:
      // On the screens not named here, Backspace on the walk button goes on to the walk view's
      // Undo row.
      return c.focus == Control::WalkButton &&
             (c.screen == Screen::NearbyPlaces || c.screen == Screen::SavedPlaces ||
              c.screen == Screen::StreetPreview || c.screen == Screen::Options);
    case KeyPlace::WalkView:
      return c.focus == Control::WalkButton;
  }
  // Each enumerator returns above; a new place without a case would end here and its rows would
  // not fit.
  return false;
}

std::span<const KeyRow> key_table() { return kRows; }

// All three must fit: Ctrl+Shift+L fails kCtrlNoShift and is taken by the kCtrlShift row below it.
bool mods_fit(const Mods& mods, const KeyEvent& key) {
  return fits(mods.ctrl, key.ctrl) && fits(mods.shift, key.shift) && fits(mods.alt, key.alt);
}

// Plain Enter on destination results passes the two Ctrl rows and stops at RouteToSelection,
// before the general row that activates the selection. The pointer leads into the constant table,
// so it stays valid and is not to be freed.
const KeyRow* find_key_row(const KeyEvent& key, const KeyContext& context) {
  for (const KeyRow& r : kRows) {
    if ((r.key == key.key || r.key == kAnyKey) && mods_fit(r.mods, key) &&
        key_place_applies(r.place, context))
      return &r;
  }
  return nullptr;
}

// Looks at neither focus nor screen. Rows without a command are skipped, so Tab and unlisted keys
// give None, while T gives NextInstruction and, with Shift, RouteSummary.
WalkCommand walk_row_command(int key, bool shift) {
  // The mask turns 0x10054 into 0x54, the letter T. Ctrl and Alt stay false, so Shift alone
  // chooses between two rows of one key.
  const KeyEvent press{key & 0xFFFF, false, shift};
  for (const KeyRow& r : kRows) {
    if (r.place == KeyPlace::WalkView && r.walk != WalkCommand::None && r.key == press.key &&
        mods_fit(r.mods, press))
      return r.walk;
  }
  return WalkCommand::None;
}

}  // namespace vl::ui
