/*
 * Checks two pure lookups, from a key press to an Action and from a control id to an Action, with
 * no window or application state involved. The helpers at the top build a KeyEvent, a KeyContext
 * and the expected Action. route_key takes the first two, and command_action takes an id, a
 * notification code and a CommandContext. The tests are tables walked by a loop, so a new rule
 * normally needs only a new row. What an Action then does to the program is outside these checks.
 */
#include <gtest/gtest.h>

#include "shell/key_routing.hpp"

namespace vl::ui {
namespace {

using A = ActionKind;
using C = Control;

// These helpers fill KeyEvent by position: key code, Ctrl, Shift, Alt, repeat. The last four are
// plain flags, so reordering them in KeyEvent would still compile and would quietly change which
// key press each helper stands for.
KeyEvent key(int k) { return KeyEvent{k}; }
KeyEvent ctrl(int k) { return KeyEvent{k, true}; }
KeyEvent ctrl_shift(int k) { return KeyEvent{k, true, true}; }
KeyEvent shift(int k) { return KeyEvent{k, false, true}; }
KeyEvent alt(int k) { return KeyEvent{k, false, false, true}; }
// A key being held down: only the repeat flag is set and the modifiers stay clear. The table uses
// it to show that held walk keys end as Nothing instead of acting again and again.
KeyEvent repeat(int k) { return KeyEvent{k, false, false, false, true}; }

// An empty focus stands for a focus that is on none of the known controls. A case that names only
// the focus runs on the Explore screen with the SearchResults kind, so a rule that depends on the
// screen or the list kind needs those arguments spelled out.
KeyContext on(std::optional<C> focus, Screen screen = Screen::Explore,
              ListKind kind = ListKind::SearchResults) {
  KeyContext c;
  c.focus = focus;
  c.screen = screen;
  c.list_kind = kind;
  return c;
}
// The selection counts from zero, so with ten rows 0 is the first and 9 the last. Those two edges
// decide whether an arrow key turns the page or stays with the list.
KeyContext on_list(C list, int selection, int count) {
  KeyContext c = on(list, Screen::Search);
  c.list_selection = selection;
  c.list_count = count;
  return c;
}

// Fields not named here keep the defaults of Action. A plain a(kind) therefore describes an action
// that carries no key, delta or flag of its own.
Action a(A kind) { return Action{kind}; }
// What the flag means depends on the kind. For OpenSearch it is true for Ctrl+D and false for
// Ctrl+F, for NextTabStop it is true for Shift+Tab, and for ShowDirectionalPlaces it is true for
// the "ahead of me" button.
Action flagged(A kind, bool flag) {
  Action x{kind};
  x.flag = flag;
  return x;
}
// Shift travels inside the action, because the receiver sees only the action and not the key
// event. T and Shift+T in the directions list differ in nothing else.
Action walk(int k, bool with_shift = false) {
  Action x{A::WalkKey};
  x.key = k;
  x.shift = with_shift;
  return x;
}
// select_last picks the row to land on: going up from row 0 must land on the last row of the page
// before, so that browsing feels continuous. only_if_changed is set for the arrow keys and left
// clear for Page Up, Page Down and the page buttons, since an arrow at the outer end of the list
// has to go on to the list box.
Action page(int delta, bool select_last, bool only_if_changed = false) {
  Action x{A::ChangePage};
  x.delta = delta;
  x.flag = select_last;
  x.only_if_page_changed = only_if_changed;
  return x;
}
// A delta of -1 comes from Left or the decrease button, +1 from Right or the increase button.
Action option(int delta) {
  Action x{A::ChangeOption};
  x.delta = delta;
  return x;
}

// Windows virtual-key codes for letters equal the upper-case ASCII codes, so 'A' means the A key
// with or without Shift. Shift is told apart only by its own flag.
constexpr int kA = 'A', kB = 'B', kD = 'D', kK = 'K', kF = 'F', kG = 'G', kI = 'I', kL = 'L', kQ = 'Q',
              kT = 'T';

// The text in `what` takes no part in the check. It is printed on failure, as the only thing that
// tells one row from another.
struct Case {
  const char* what;
  KeyEvent key;
  KeyContext context;
  Action expected;
};

// Two results are easy to mix up. PassOn leaves the key to the focused control or to dialog
// navigation, while Nothing swallows it. With ten rows, Up at selection 0 gives page(-1, true,
// true), Down at selection 9 gives page(+1, false, true), and either key at selection 4 gives
// PassOn. Order matters as well: Ctrl+Escape in the search field returns to Explore although
// typing there otherwise passes on.
TEST(KeyRouting, DecidesEachKeyByTheFirstRuleThatApplies) {
  // Backspace shows how much the context decides. In a category's places it goes back to the
  // picker, and in the other place lists it returns to walking. On the walk button it is a walk
  // key on the Explore and RouteDirections screens, but it returns to walking when a places list
  // is showing. A change to one of these rules should be checked against the whole group.
  const Case cases[] = {
      {"F2 anywhere", key(VK_F2_KEY), on(C::SearchEdit), a(A::CancelSpeech)},
      {"Ctrl+Shift+F2 outside the window", ctrl_shift(VK_F2_KEY), on(std::nullopt), a(A::CancelSpeech)},
      {"Ctrl+D", ctrl(kD), on(C::SearchEdit), flagged(A::OpenSearch, true)},
      {"Ctrl+F", ctrl(kF), on(C::WalkButton), flagged(A::OpenSearch, false)},
      {"Ctrl+I", ctrl(kI), on(C::TranscriptEdit), a(A::RequestPlaceInfo)},
      {"Ctrl+L", ctrl(kL), on(C::WalkButton), a(A::StartAtPcLocationOn)},
      {"Ctrl+Shift+L", ctrl_shift(kL), on(C::WalkButton), a(A::StartAtPcLocationOff)},
      {"Ctrl+F1", ctrl(VK_F1_KEY), on(C::PlacesList), a(A::OpenHelp)},
      {"Ctrl+Escape", ctrl(VK_ESCAPE_KEY), on(C::SearchEdit), a(A::ReturnToExplore)},
      {"Escape in the search field", key(VK_ESCAPE_KEY), on(C::SearchEdit, Screen::Search),
       a(A::ReturnToExplore)},
      {"F1", key(VK_F1_KEY), on(C::HeadingEdit), a(A::OpenHelp)},
      {"other Ctrl keys on the walk button pass on", ctrl(kQ), on(C::WalkButton), a(A::PassOn)},
      {"Ctrl+Enter in the places list", ctrl(VK_ENTER), on(C::PlacesList), a(A::RouteToSelection)},

      {"Page Up in the places list", key(VK_PAGE_UP), on_list(C::PlacesList, 3, 10), page(-1, false)},
      {"Page Down in the directions list", key(VK_PAGE_DOWN), on_list(C::DirectionsList, 3, 10),
       page(+1, false)},
      {"Up on the first row", key(VK_UP_KEY), on_list(C::PlacesList, 0, 10), page(-1, true, true)},
      {"Down on the last row", key(VK_DOWN_KEY), on_list(C::DirectionsList, 9, 10), page(+1, false, true)},
      {"Up inside the page", key(VK_UP_KEY), on_list(C::PlacesList, 4, 10), a(A::PassOn)},
      {"Down inside the page", key(VK_DOWN_KEY), on_list(C::PlacesList, 4, 10), a(A::PassOn)},

      {"G in the places list", key(kG), on(C::PlacesList), a(A::RouteToSelection)},
      {"I in the places list", key(kI), on(C::PlacesList), a(A::RequestPlaceInfo)},
      {"G in the directions list passes on", key(kG), on(C::DirectionsList), a(A::PassOn)},
      {"T in the directions list reads the route", key(kT), on(C::DirectionsList), walk(kT)},
      {"Shift+T in the directions list", shift(kT), on(C::DirectionsList), walk(kT, true)},
      {"a held T in the directions list is discarded", repeat(kT), on(C::DirectionsList), a(A::Nothing)},
      {"a held F in the directions list is discarded", repeat(kF), on(C::DirectionsList), a(A::Nothing)},
      {"Shift+F in the directions list passes on", shift(kF), on(C::DirectionsList), a(A::PassOn)},
      {"Ctrl+A in the search field selects it", ctrl(kA), on(C::SearchEdit, Screen::Search), a(A::SelectAll)},
      {"Ctrl+A in the heading field", ctrl(kA), on(C::HeadingEdit), a(A::SelectAll)},
      {"Ctrl+A on a list passes on", ctrl(kA), on(C::PlacesList), a(A::PassOn)},
      {"Ctrl+Shift+A in the search field passes on", ctrl_shift(kA), on(C::SearchEdit), a(A::PassOn)},
      {"K in search results is the beacon", key(kK), on(C::PlacesList, Screen::Search), walk(kK)},
      {"K on the options list passes on", key(kK), on(C::PlacesList, Screen::Options, ListKind::Options),
       a(A::PassOn)},
      {"B in the saved places saves a bookmark", key(kB), on(C::PlacesList, Screen::SavedPlaces), walk(kB)},
      {"B in search results passes on", key(kB), on(C::PlacesList, Screen::Search), a(A::PassOn)},

      {"Tab on the transcript", key(VK_TAB_KEY), on(C::TranscriptEdit), flagged(A::NextTabStop, false)},
      {"Shift+Tab on the transcript", shift(VK_TAB_KEY), on(C::TranscriptEdit),
       flagged(A::NextTabStop, true)},
      {"Tab on the walk button is dialog navigation", key(VK_TAB_KEY), on(C::WalkButton), a(A::PassOn)},

      {"Enter in the search field", key(VK_ENTER), on(C::SearchEdit, Screen::Search), a(A::SubmitSearch)},
      {"Ctrl+Shift+Enter in the places list", ctrl_shift(VK_ENTER), on(C::PlacesList), a(A::StartDriveTour)},
      {"Enter in the places list", key(VK_ENTER), on(C::PlacesList), a(A::ActivateSelection)},
      {"Enter in the directions list follows one step", key(VK_ENTER), on(C::DirectionsList), walk(kF)},
      {"Enter in the heading field", key(VK_ENTER), on(C::HeadingEdit), a(A::FaceHeading)},
      {"Enter in the turn field", key(VK_ENTER), on(C::TurnEdit), a(A::ApplyTurnIncrement)},
      {"Enter on the walk button is a walk key", key(VK_ENTER), on(C::WalkButton), walk(VK_ENTER)},
      {"Enter on another button passes on", key(VK_ENTER), on(C::FindButton), a(A::PassOn)},

      {"Left on the options list", key(VK_LEFT_KEY), on(C::PlacesList, Screen::Options, ListKind::Options),
       option(-1)},
      {"Right on the options list", key(VK_RIGHT_KEY), on(C::PlacesList, Screen::Options, ListKind::Options),
       option(+1)},
      {"Backspace on the options list returns to walking", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::Options, ListKind::Options), a(A::ReturnToExplore)},
      {"Right in a places list off the options screen", key(VK_RIGHT_KEY),
       on(C::PlacesList, Screen::NearbyPlaces, ListKind::AllPois), a(A::PassOn)},

      {"Backspace in the directions list", key(VK_BACKSPACE), on(C::DirectionsList), a(A::BackToExplore)},
      {"Backspace in category places", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::NearbyPlaces, ListKind::CategoryPlaces), a(A::ShowCategories)},
      {"Backspace in all places", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::NearbyPlaces, ListKind::AllPois), a(A::ReturnToExplore)},
      {"Backspace in Around me", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::NearbyPlaces, ListKind::DirectionalPlaces), a(A::ReturnToExplore)},
      {"Backspace in search results", key(VK_BACKSPACE), on(C::PlacesList, Screen::Search),
       a(A::ReturnToExplore)},
      {"Backspace in the category picker", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::NearbyPlaces, ListKind::Categories), a(A::ReturnToExplore)},
      {"Backspace in Street Preview choices", key(VK_BACKSPACE),
       on(C::PlacesList, Screen::StreetPreview, ListKind::RoadChoices), a(A::ReturnToExplore)},
      {"Backspace on the walk button is a walk key", key(VK_BACKSPACE), on(C::WalkButton),
       walk(VK_BACKSPACE)},
      {"Backspace on the walk button in front of a places list returns to walking", key(VK_BACKSPACE),
       on(C::WalkButton, Screen::NearbyPlaces, ListKind::DirectionalPlaces), a(A::ReturnToExplore)},
      {"Backspace on the walk button in front of saved places returns to walking", key(VK_BACKSPACE),
       on(C::WalkButton, Screen::SavedPlaces), a(A::ReturnToExplore)},
      {"Backspace on the walk button beside a followed route's directions undoes a step", key(VK_BACKSPACE),
       on(C::WalkButton, Screen::RouteDirections), walk(VK_BACKSPACE)},

      {"Up on the walk button", key(VK_UP_KEY), on(C::WalkButton), walk(VK_UP_KEY)},
      {"Shift+A on the walk button", shift(kA), on(C::WalkButton), walk(kA, true)},
      {"a held arrow's repeats are discarded", repeat(VK_UP_KEY), on(C::WalkButton), a(A::Nothing)},
      {"the main window itself counts as the walk button", key(VK_DOWN_KEY),
       on(routing_focus({FocusState::Kind::MainWindow})), walk(VK_DOWN_KEY)},
      {"Alt keys on the walk button pass on", alt(kQ), on(C::WalkButton), a(A::PassOn)},
      {"letters in the search field pass on", key(kQ), on(C::SearchEdit, Screen::Search), a(A::PassOn)},
      {"keys with the focus elsewhere pass on", key(kQ), on(std::nullopt), a(A::PassOn)},
  };
  // EXPECT_EQ lets the loop run on after a mismatch, so one run reports each row that is wrong.
  for (const Case& c : cases) EXPECT_EQ(route_key(c.key, c.context), c.expected) << c.what;
}

// The same Enter means "route there" or "open this" depending on why the search was started. The
// destination flag counts only together with the SearchResults kind.
TEST(KeyRouting, EnterInSearchResultsForADestinationRoutes) {
  KeyContext c = on(C::PlacesList, Screen::Search, ListKind::SearchResults);
  c.destination_search = true;
  EXPECT_EQ(route_key(key(VK_ENTER), c), a(A::RouteToSelection));
  // destination_search stays true here on purpose. Only the list kind changes, which shows that a
  // flag left set does not turn Enter in the category picker into routing.
  c.list_kind = ListKind::Categories;
  EXPECT_EQ(route_key(key(VK_ENTER), c), a(A::ActivateSelection));
}

// Buttons that have a keyboard twin must yield the same action as the key. ID_FOLLOW gives the
// walk key F, just as Enter in the directions list does, and ID_RECALC gives G with Shift. The
// edit fields expect Nothing, because Windows edit controls send notifications under their own ids
// while the user types. The last two rows show that an id without an action also ends as Nothing.
TEST(CommandTable, MapsEachControlIdToItsAction) {
  // A default context together with notification 0 serves the whole table, so these results do not
  // rest on a particular list or on muting.
  const CommandContext none{};
  const struct {
    int id;
    Action expected;
  } cases[] = {
      {ID_FIND, a(A::SubmitSearch)},
      {ID_JUMP, a(A::ActivateSelection)},
      {ID_VIRTUAL_WALK, a(A::ReturnToExplore)},
      {ID_TRANSCRIPT, a(A::Nothing)},
      {ID_ROUTE_TO, a(A::RouteToSelection)},
      {ID_HEADING_EDIT, a(A::Nothing)},
      {ID_TURN_EDIT, a(A::Nothing)},
      {ID_FACE, a(A::FaceHeading)},
      {ID_APPLY, a(A::ApplyTurnIncrement)},
      {ID_FIX_MAP, a(A::FixTheMap)},
      {ID_MY_LOCATION, a(A::MyLocation)},
      {ID_AROUND_ME, flagged(A::ShowDirectionalPlaces, false)},
      {ID_AHEAD_OF_ME, flagged(A::ShowDirectionalPlaces, true)},
      {ID_NEARBY, a(A::ShowCategories)},
      {ID_SEARCH, flagged(A::OpenSearch, false)},
      {ID_ROUTE, a(A::OpenRouteScreen)},
      {ID_WALK_BEACON, a(A::WalkBeaconThenExplore)},
      {ID_FOLLOW, walk(kF)},
      {ID_RECALC, walk(kG, true)},
      {ID_CANCEL_ROUTE, walk('U')},
      {ID_ROUTE_BEACON, walk('K')},
      {ID_SAVED, a(A::ShowSavedPlaces)},
      {ID_ROADS, a(A::OpenStreetPreview)},
      {ID_PREVIOUS_PAGE, page(-1, false)},
      {ID_NEXT_PAGE, page(+1, false)},
      {ID_MORE_ABOUT_PLACE, a(A::RequestPlaceInfo)},
      {ID_DRIVE_TOUR, a(A::StartDriveTour)},
      {ID_WEATHER, flagged(A::RequestWeather, true)},
      {ID_OPTIONS, a(A::OpenOptions)},
      {ID_INCREASE, option(+1)},
      {ID_DECREASE, option(-1)},
      {ID_SEARCH_EDIT, a(A::Nothing)},
      {134, a(A::Nothing)},
      {0, a(A::Nothing)},
  };
  // The rows carry no text, so the id is printed to find the one that failed.
  for (const auto& c : cases) EXPECT_EQ(command_action(c.id, 0, none), c.expected) << c.id;
}

// Three conditions must hold together: the list shows places, the notification is a selection
// change, and speech is not muted. The DirectionalPlaces rows vary one condition at a time: muted
// gives no preview, and neither does notification code 2. Search results, categories, road choices
// and options give none even when the other two conditions hold.
TEST(CommandTable, PreviewsOnlyPlaceListSelectionChangesWhileUnmuted) {
  const struct {
    ListKind kind;
    int notification;
    bool muted;
    bool preview;
  } cases[] = {
      {ListKind::CategoryPlaces, kSelectionChange, false, true},
      {ListKind::AllPois, kSelectionChange, false, true},
      {ListKind::DirectionalPlaces, kSelectionChange, false, true},
      {ListKind::DirectionalPlaces, kSelectionChange, true, false},
      {ListKind::DirectionalPlaces, 2, false, false},
      {ListKind::SearchResults, kSelectionChange, false, false},
      {ListKind::Categories, kSelectionChange, false, false},
      {ListKind::RoadChoices, kSelectionChange, false, false},
      {ListKind::Options, kSelectionChange, false, false},
  };
  for (const auto& c : cases) {
    // The context is filled by position, the list kind first and then the muted flag.
    Action got = command_action(ID_PLACES_LIST, c.notification, {c.kind, c.muted});
    // Only the kind is compared, so this test says nothing about the other fields of a preview
    // action.
    EXPECT_EQ(got.kind, c.preview ? A::PreviewSelectedPlace : A::Nothing)
        << static_cast<int>(c.kind) << ' ' << c.notification << ' ' << c.muted;
  }
}

}  // namespace
}  // namespace vl::ui
