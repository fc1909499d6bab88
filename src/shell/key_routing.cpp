/*
 * Turns a key press or a control notification into an Action value and runs nothing itself.
 * route_key takes the first fitting row of the key table, then settles held keys and walk keys;
 * command_action maps control ids to the same kinds of Action, so a button and its key can end in
 * the same code. No state is kept here: the answers depend on the arguments and the constant
 * tables alone.
 */
#include "shell/key_routing.hpp"

#include <array>

#include "shell/key_table.hpp"

namespace vl::ui {

using namespace actions;

namespace {

// Indexed by the enumerator's value, so the names stand in the order of ActionKind: PassOn is 0
// and SelectAll is 31. An enumerator added in the middle needs its name at the same place.
constexpr std::array<std::string_view, 32> kActionNames{"pass on",
                                                        "nothing",
                                                        "cancel speech",
                                                        "open search",
                                                        "request place info",
                                                        "start at pc location on",
                                                        "start at pc location off",
                                                        "open help",
                                                        "return to explore",
                                                        "my location",
                                                        "back to explore",
                                                        "change page",
                                                        "route to selection",
                                                        "next tab stop",
                                                        "submit search",
                                                        "start drive tour",
                                                        "activate selection",
                                                        "walk key",
                                                        "face heading",
                                                        "apply turn increment",
                                                        "change option",
                                                        "show categories",
                                                        "preview selected place",
                                                        "fix the map",
                                                        "show directional places",
                                                        "open route screen",
                                                        "show saved places",
                                                        "open street preview",
                                                        "request weather",
                                                        "open options",
                                                        "walk beacon then explore",
                                                        "select all"};

// Checks the size only, 31 + 1 = 32, not the order. It counts up to SelectAll, so a new last
// enumerator has to be named here instead.
static_assert(kActionNames.size() == static_cast<std::size_t>(ActionKind::SelectAll) + 1);

}  // namespace

// There is no range check, so kind must be a declared enumerator. The view points at a literal and
// stays valid.
std::string_view action_name(ActionKind kind) { return kActionNames[static_cast<std::size_t>(kind)]; }

std::optional<Control> routing_focus(const FocusState& focus) {
  switch (focus.kind) {
    case FocusState::Kind::MainWindow:
      return Control::WalkButton;
    case FocusState::Kind::Child:
      return focus.control;
    case FocusState::Kind::Elsewhere:
      break;
  }
  // Without a focus only the rows for Anywhere can fit: Ctrl+F still opens the search, while Tab
  // finds no row and is passed on.
  return std::nullopt;
}

Action route_key(const KeyEvent& k, const KeyContext& c) {
  const KeyRow* row = find_key_row(k, c);
  if (!row) return act(ActionKind::PassOn);
  // A held key's repeat is consumed here, not passed on, so the focused control does not get it
  // either. Holding W on the walk view steps once; holding Page Down on a list keeps changing
  // pages.
  if (k.repeat && !row->runs_held) return act(ActionKind::Nothing);
  // Key 0 marks a row that sends the key as pressed: Shift+T on the walk view becomes
  // walk_key('T', true). A row with its own key keeps it, as Enter on the route screen, which
  // sends F without Shift.
  if (row->action.kind == ActionKind::WalkKey && row->action.key == 0) return walk_key(k.key, k.shift);
  return row->action;
}

// Only the places list looks at the notification code; the other ids give their action whatever
// the code is.
Action command_action(int id, int notification, const CommandContext& c) {
  switch (id) {
    case ID_FIND:
      return act(ActionKind::SubmitSearch);
    case ID_PLACES_LIST: {
      bool place_list = c.list_kind == ListKind::CategoryPlaces || c.list_kind == ListKind::AllPois ||
                        c.list_kind == ListKind::DirectionalPlaces;
      // Moving through a list of places previews each one, unless muted. Search results,
      // categories, roads and options give Nothing.
      if (notification == kSelectionChange && place_list && !c.muted)
        return act(ActionKind::PreviewSelectedPlace);
      return act(ActionKind::Nothing);
    }
    case ID_JUMP:
      return act(ActionKind::ActivateSelection);
    case ID_VIRTUAL_WALK:
      return act(ActionKind::ReturnToExplore);
    case ID_ROUTE_TO:
      return act(ActionKind::RouteToSelection);
    case ID_FACE:
      return act(ActionKind::FaceHeading);
    case ID_APPLY:
      return act(ActionKind::ApplyTurnIncrement);
    case ID_FIX_MAP:
      return act(ActionKind::FixTheMap);
    case ID_MY_LOCATION:
      return act(ActionKind::MyLocation);
    case ID_AROUND_ME:
      return with_flag(ActionKind::ShowDirectionalPlaces, false);
    case ID_AHEAD_OF_ME:
      return with_flag(ActionKind::ShowDirectionalPlaces, true);
    case ID_NEARBY:
      return act(ActionKind::ShowCategories);
    case ID_SEARCH:
      return with_flag(ActionKind::OpenSearch, false);
    case ID_ROUTE:
      return act(ActionKind::OpenRouteScreen);
    case ID_WALK_BEACON:
      return act(ActionKind::WalkBeaconThenExplore);
    // The route buttons send fixed walk keys, so they do what the letters do. Recalc needs Shift,
    // because G alone is the route prompt.
    case ID_FOLLOW:
      return walk_key(vk_letter('F'), false);
    case ID_RECALC:
      return walk_key(vk_letter('G'), true);
    case ID_CANCEL_ROUTE:
      return walk_key(vk_letter('U'), false);
    case ID_ROUTE_BEACON:
      return walk_key(vk_letter('K'), false);
    case ID_SAVED:
      return act(ActionKind::ShowSavedPlaces);
    case ID_ROADS:
      return act(ActionKind::OpenStreetPreview);
    case ID_PREVIOUS_PAGE:
      return change_page(-1, false);
    case ID_NEXT_PAGE:
      return change_page(+1, false);
    case ID_MORE_ABOUT_PLACE:
      return act(ActionKind::RequestPlaceInfo);
    case ID_DRIVE_TOUR:
      return act(ActionKind::StartDriveTour);
    case ID_WEATHER:
      return with_flag(ActionKind::RequestWeather, true);
    case ID_OPTIONS:
      return act(ActionKind::OpenOptions);
    case ID_INCREASE:
      return change_option(+1);
    case ID_DECREASE:
      return change_option(-1);
    default:
      // The transcript, the two degree fields and unknown ids.
      return act(ActionKind::Nothing);
  }
}

}  // namespace vl::ui
