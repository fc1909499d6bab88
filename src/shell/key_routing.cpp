#include "shell/key_routing.hpp"

#include <array>

namespace vl::ui {
namespace {

Action act(ActionKind kind) { return Action{kind}; }

Action with_flag(ActionKind kind, bool flag) {
  Action a{kind};
  a.flag = flag;
  return a;
}

Action walk_key(int key, bool shift) {
  Action a{ActionKind::WalkKey};
  a.key = key;
  a.shift = shift;
  return a;
}

Action change_page(int delta, bool select_last, bool only_if_page_changed = false) {
  Action a{ActionKind::ChangePage};
  a.delta = delta;
  a.flag = select_last;
  a.only_if_page_changed = only_if_page_changed;
  return a;
}

Action change_option(int delta) {
  Action a{ActionKind::ChangeOption};
  a.delta = delta;
  return a;
}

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

static_assert(kActionNames.size() == static_cast<std::size_t>(ActionKind::SelectAll) + 1);

}  // namespace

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
  return std::nullopt;
}

Action route_key(const KeyEvent& k, const KeyContext& c) {
  const int key = k.key;
  if (key == VK_F2_KEY) return act(ActionKind::CancelSpeech);

  if (k.ctrl) {
    if (key == vk_letter('D')) return with_flag(ActionKind::OpenSearch, true);
    if (key == vk_letter('F')) return with_flag(ActionKind::OpenSearch, false);
    if (key == vk_letter('I')) return act(ActionKind::RequestPlaceInfo);
    if (key == vk_letter('L'))
      return act(k.shift ? ActionKind::StartAtPcLocationOff : ActionKind::StartAtPcLocationOn);
    if (key == VK_F1_KEY) return act(ActionKind::OpenHelp);
    if (key == VK_ESCAPE_KEY) return act(ActionKind::ReturnToExplore);
    // The edits of the window do not select their text on Ctrl+A themselves.
    if (key == vk_letter('A') && !k.shift && !k.alt && c.focus &&
        control_spec(*c.focus).cls == ControlClass::Edit)
      return act(ActionKind::SelectAll);
  } else {
    if (key == VK_ESCAPE_KEY) return act(ActionKind::ReturnToExplore);
    if (key == VK_F1_KEY) return act(ActionKind::OpenHelp);
  }

  const std::optional<Control> focus = c.focus;
  const bool on_places = focus == Control::PlacesList;
  const bool on_directions = focus == Control::DirectionsList;

  if (on_places || on_directions) {
    if (key == VK_PAGE_UP) return change_page(-1, false);
    if (key == VK_PAGE_DOWN) return change_page(+1, false);
    if (key == VK_UP_KEY && c.list_selection == 0) return change_page(-1, true, true);
    if (key == VK_DOWN_KEY && c.list_selection == c.list_count - 1) return change_page(+1, false, true);
  }

  // The route list's letters are its buttons' (Follow, Route beacon,
  // Recalc, Cancel), and T and Shift+T read the route as the walk view does.
  if (on_directions && !k.ctrl && !k.alt) {
    const bool plain = !k.shift && (key == vk_letter('F') || key == vk_letter('K') || key == vk_letter('U'));
    if (plain || key == vk_letter('T') || (k.shift && key == vk_letter('G'))) {
      if (k.repeat) return act(ActionKind::Nothing);
      return walk_key(key, k.shift);
    }
  }

  if (on_places && !k.ctrl) {
    if (key == vk_letter('G')) return act(ActionKind::RouteToSelection);
    if (key == vk_letter('I')) return act(ActionKind::RequestPlaceInfo);
    // The beacon toward the selected row, as from the walk view.
    if (key == vk_letter('K') && c.screen != Screen::Options) return walk_key(key, false);
    if (key == vk_letter('B') && c.screen == Screen::SavedPlaces) return walk_key(key, false);
  }

  if (key == VK_TAB_KEY && focus == Control::TranscriptEdit)
    return with_flag(ActionKind::NextTabStop, k.shift);

  if (key == VK_ENTER) {
    if (focus == Control::SearchEdit) return act(ActionKind::SubmitSearch);
    if (on_places) {
      if (k.ctrl && k.shift) return act(ActionKind::StartDriveTour);
      if (k.ctrl) return act(ActionKind::RouteToSelection);
      if (c.destination_search && c.list_kind == ListKind::SearchResults)
        return act(ActionKind::RouteToSelection);
      return act(ActionKind::ActivateSelection);
    }
    if (on_directions) return walk_key(vk_letter('F'), false);
    if (focus == Control::HeadingEdit) return act(ActionKind::FaceHeading);
    if (focus == Control::TurnEdit) return act(ActionKind::ApplyTurnIncrement);
  }

  const bool options_list = on_places && c.screen == Screen::Options;
  if (options_list) {
    if (key == VK_LEFT_KEY) return change_option(-1);
    if (key == VK_RIGHT_KEY) return change_option(+1);
  }

  // Backspace on a list goes back, never undoing a move, even while the
  // walk button still has the focus in front of a list.
  if (key == VK_BACKSPACE && !k.ctrl && !k.alt) {
    if (on_directions) return act(ActionKind::BackToExplore);
    if (on_places && c.list_kind == ListKind::CategoryPlaces) return act(ActionKind::ShowCategories);
    if (on_places) return act(ActionKind::ReturnToExplore);
    const bool list_screen = c.screen == Screen::NearbyPlaces || c.screen == Screen::SavedPlaces ||
                             c.screen == Screen::StreetPreview || c.screen == Screen::Options;
    if (focus == Control::WalkButton && list_screen) return act(ActionKind::ReturnToExplore);
  }

  if (!k.ctrl && key != VK_TAB_KEY && focus == Control::WalkButton && !k.alt) {
    if (k.repeat) return act(ActionKind::Nothing);
    return walk_key(key, k.shift);
  }
  return act(ActionKind::PassOn);
}

Action command_action(int id, int notification, const CommandContext& c) {
  switch (id) {
    case ID_FIND:
      return act(ActionKind::SubmitSearch);
    case ID_PLACES_LIST: {
      bool place_list = c.list_kind == ListKind::CategoryPlaces || c.list_kind == ListKind::AllPois ||
                        c.list_kind == ListKind::DirectionalPlaces;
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
