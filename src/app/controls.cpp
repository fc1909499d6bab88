/*
 * Holds the fixed description of the main window's controls: a table with the class, caption, id,
 * place and style of each, and a second table with their names. Both are indexed by the enum's
 * value, so looking up a control is one array access, while finding one by its id is a scan.
 * Everything is constant and built at compile time, so references and views handed out stay good
 * for the whole run. The static assertions stop the build when the rows and the enum fall out of
 * step; the order of the names is kept by hand.
 */
#include "app/controls.hpp"

#include <array>
#include <cassert>

namespace vl::ui {
namespace {

using C = Control;
using K = ControlClass;

// The style of the one-line fields, which scroll sideways as the text outgrows them. The
// transcript does not use it: it is multi-line and read-only, and spells out its own bits.
constexpr std::uint32_t kEdit = kBorder | kTabStop | kAutoHScroll;
// Shared by both lists. PlacesList adds kNotify to report selection changes; DirectionsList does
// not, and has id 0, so control_for_id cannot find it.
constexpr std::uint32_t kList = kBorder | kVScroll | kTabStop;

// Several rows share a place: FindButton, IncreaseButton and FollowButton all start at 645, 110,
// and SearchLabel and RouteLabel at 20, 82. Which of them is shown is not decided here, so check
// every row at a place before moving or widening one. Both lists end at y 264 (168 + 96 and 110 +
// 154), just above WalkButton at 276, and the right-hand column ends at x 775. The keys named in
// the captions are plain text: changing one here does not change the key itself.
constexpr std::array<ControlSpec, kControlCount> kTable{{
    {C::TitleLabel, K::Static, "Explore", 0, {20, 12, 760, 24}, kNoStyle},
    {C::MyLocationButton, K::Button, "My location (Space)", ID_MY_LOCATION, {20, 40, 125, 38}, kTabStop},
    {C::AroundMeButton, K::Button, "Around me (O)", ID_AROUND_ME, {149, 40, 108, 38}, kTabStop},
    {C::AheadOfMeButton, K::Button, "Ahead of me (A)", ID_AHEAD_OF_ME, {261, 40, 124, 38}, kTabStop},
    {C::NearbyButton, K::Button, "Nearby (N)", ID_NEARBY, {389, 40, 94, 38}, kTabStop},
    {C::SearchButton, K::Button, "Search (Ctrl+F)", ID_SEARCH, {487, 40, 114, 38}, kTabStop},
    {C::RouteButton, K::Button, "Route", ID_ROUTE, {605, 40, 74, 38}, kTabStop},
    {C::SavedButton, K::Button, "Saved (J)", ID_SAVED, {683, 40, 92, 38}, kTabStop},
    {C::SearchLabel, K::Static, kSearchLabel, 0, {20, 82, 760, 24}, kNoStyle},
    {C::SearchEdit, K::Edit, "", ID_SEARCH_EDIT, {20, 110, 610, 28}, kEdit},
    {C::FindButton, K::Button, "Find (Enter)", ID_FIND, {645, 110, 130, 28}, kTabStop},
    {C::PreviousPageButton, K::Button, "Previous page", ID_PREVIOUS_PAGE, {540, 144, 110, 24}, kTabStop},
    {C::NextPageButton, K::Button, "Next page", ID_NEXT_PAGE, {660, 144, 115, 24}, kTabStop},
    {C::ListLabel,
     K::Static,
     "Places and search results — Up/Down to browse; Enter to jump; Ctrl+Enter to route",
     0,
     {20, 144, 510, 22},
     kNoStyle},
    {C::PlacesList, K::ListBox, "", ID_PLACES_LIST, {20, 168, 400, 96}, kList | kNotify},
    {C::IncreaseButton, K::Button, "Increase (Enter or Right)", ID_INCREASE, {645, 110, 130, 32}, kTabStop},
    {C::DecreaseButton, K::Button, "Decrease (Left)", ID_DECREASE, {645, 149, 130, 32}, kTabStop},
    {C::MoreAboutPlaceButton,
     K::Button,
     "More about place (I)",
     ID_MORE_ABOUT_PLACE,
     {430, 168, 200, 32},
     kTabStop},
    {C::DriveTourButton,
     K::Button,
     "Drive tour (Ctrl+Shift+Enter)",
     ID_DRIVE_TOUR,
     {430, 202, 200, 32},
     kTabStop},
    {C::JumpButton, K::Button, "Jump (Enter)", ID_JUMP, {645, 168, 130, 32}, kTabStop},
    {C::RouteToButton, K::Button, "Route (Ctrl+Enter)", ID_ROUTE_TO, {645, 202, 130, 32}, kTabStop},
    {C::FixMapButton, K::Button, "Fix the map", ID_FIX_MAP, {645, 236, 130, 28}, kTabStop},
    {C::RouteLabel, K::Static, "No active route", 0, {20, 82, 510, 24}, kNoStyle},
    {C::DirectionsList, K::ListBox, "", 0, {20, 110, 610, 154}, kList},
    {C::FollowButton, K::Button, "Follow (F)", ID_FOLLOW, {645, 110, 130, 32}, kTabStop},
    {C::RecalcButton, K::Button, "Recalc (Shift+G)", ID_RECALC, {645, 149, 130, 32}, kTabStop},
    {C::CancelRouteButton, K::Button, "Cancel (U)", ID_CANCEL_ROUTE, {645, 188, 130, 32}, kTabStop},
    {C::RouteBeaconButton, K::Button, "Route beacon (K)", ID_ROUTE_BEACON, {645, 227, 130, 32}, kTabStop},
    {C::WalkButton,
     K::Button,
     "Virtual walk — Escape to focus; arrows move; Space describes; F1 for help",
     ID_VIRTUAL_WALK,
     {20, 276, 755, 40},
     kTabStop},
    {C::HeadingLabel, K::Static, "Heading degrees", 0, {20, 328, 112, 24}, kNoStyle},
    {C::HeadingEdit, K::Edit, "0", ID_HEADING_EDIT, {136, 324, 66, 28}, kEdit},
    {C::FaceButton, K::Button, "Face", ID_FACE, {210, 324, 75, 28}, kTabStop},
    {C::TurnLabel, K::Static, "Turn degrees", 0, {310, 328, 105, 24}, kNoStyle},
    {C::TurnEdit, K::Edit, "15", ID_TURN_EDIT, {420, 324, 66, 28}, kEdit},
    {C::ApplyButton, K::Button, "Apply", ID_APPLY, {496, 324, 75, 28}, kTabStop},
    {C::WalkBeaconButton, K::Button, "Beacon (K)", ID_WALK_BEACON, {600, 324, 82, 28}, kTabStop},
    {C::RoadsButton, K::Button, "Roads (V)", ID_ROADS, {690, 324, 85, 28}, kTabStop},
    {C::WalkHint, K::Static, "P: POIs | Q/E: turn | W/X: walk", 0, {20, 369, 400, 25}, kNoStyle},
    {C::OptionsButton, K::Button, "Map and driving options (Z)", ID_OPTIONS, {430, 366, 210, 28}, kTabStop},
    {C::WeatherButton, K::Button, "Weather (Y)", ID_WEATHER, {650, 366, 125, 28}, kTabStop},
    {C::TranscriptLabel, K::Static, "Announcement transcript", 0, {20, 405, 760, 22}, kNoStyle},
    {C::TranscriptEdit,
     K::Edit,
     "",
     ID_TRANSCRIPT,
     {20, 430, 755, 188},
     kBorder | kVScroll | kTabStop | kMultiline | kAutoVScroll | kReadOnly},
    {C::MapCreditsLabel, K::Static, kOsmMapCredits, 0, {20, 630, 760, 24}, kNoStyle},
    {C::ServiceCreditsLabel, K::Static, kOsmServiceCredits, 0, {20, 655, 760, 24}, kNoStyle},
}};

// True when row i describes the control whose value is i. It also catches a row left out: the
// array's tail is then filled with zeroed rows whose control is TitleLabel, value 0, which does
// not match the last index, 43.
constexpr bool table_in_enum_order() {
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].control) != i) return false;
  }
  return true;
}
// control_spec indexes the table without comparing the row's control, so two swapped rows would
// otherwise compile and hand out each other's caption, id and place.
static_assert(table_in_enum_order());
// Ties the count to the enum: ServiceCreditsLabel is 43, and 43 + 1 is 44. A control added before
// it fails here until kControlCount is raised. One added after it must take its place in this
// line, or the check no longer looks at the last value.
static_assert(static_cast<std::size_t>(Control::ServiceCreditsLabel) + 1 == kControlCount);

// Same order as the enum: FindButton has value 10, and entry 10 is find. No assertion compares
// these with the enum, so a new control needs its name put in at the same position; a name short
// would leave an empty one at the end and shift those after the gap. Names of buttons drop the
// word button, except walk_button.
constexpr std::array<std::string_view, kControlCount> kNames{"title_label",
                                                             "my_location",
                                                             "around_me",
                                                             "ahead_of_me",
                                                             "nearby",
                                                             "search",
                                                             "route",
                                                             "saved",
                                                             "search_label",
                                                             "search_edit",
                                                             "find",
                                                             "previous_page",
                                                             "next_page",
                                                             "list_label",
                                                             "places_list",
                                                             "increase",
                                                             "decrease",
                                                             "more_about_place",
                                                             "drive_tour",
                                                             "jump",
                                                             "route_to",
                                                             "fix_map",
                                                             "route_label",
                                                             "directions_list",
                                                             "follow",
                                                             "recalc",
                                                             "cancel_route",
                                                             "route_beacon",
                                                             "walk_button",
                                                             "heading_label",
                                                             "heading_edit",
                                                             "face",
                                                             "turn_label",
                                                             "turn_edit",
                                                             "apply",
                                                             "walk_beacon",
                                                             "roads",
                                                             "walk_hint",
                                                             "options",
                                                             "weather",
                                                             "transcript_label",
                                                             "transcript_edit",
                                                             "map_credits_label",
                                                             "service_credits_label"};

}  // namespace

// A view of the constant table, not a copy; it never dangles.
std::span<const ControlSpec> control_table() { return kTable; }

// The control must be one of the enum's values. Only a cast can produce another, and the assertion
// that catches it is gone in builds with NDEBUG, where the index would run past the table.
const ControlSpec& control_spec(Control control) {
  auto index = static_cast<std::size_t>(control);
  assert(index < kTable.size());
  return kTable[index];
}

// Scans the rows in order; the non-zero ids are each used once, so the first match is the only
// one. 102 gives FindButton, and an id that no row has, such as 134, gives nothing.
std::optional<Control> control_for_id(int id) {
  if (id == 0) return std::nullopt;
  for (const ControlSpec& spec : kTable) {
    if (spec.id == id) return spec.control;
  }
  return std::nullopt;
}

// Unlike control_spec it has no assertion, so the control must be a value of the enum.
std::string_view control_name(Control control) { return kNames[static_cast<std::size_t>(control)]; }

}  // namespace vl::ui
