#pragma once

// The main window's 44 child controls: created once, in this order, never
// destroyed. Everything here is platform-neutral; the Windows layer maps the
// classes and style bits onto the real ones.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vl::ui {

// One value per control, in creation order, which is also the z-order and the
// tab order: the screen's order, top to bottom and left to right, a list's
// own buttons right after it, and each list box and edit directly after its
// label, so that a screen reader names it by that label.
enum class Control : std::uint8_t {
  TitleLabel,
  MyLocationButton,
  AroundMeButton,
  AheadOfMeButton,
  NearbyButton,
  SearchButton,
  RouteButton,
  SavedButton,
  SearchLabel,
  SearchEdit,
  FindButton,
  PreviousPageButton,
  NextPageButton,
  ListLabel,
  PlacesList,
  IncreaseButton,
  DecreaseButton,
  MoreAboutPlaceButton,
  DriveTourButton,
  JumpButton,
  RouteToButton,
  FixMapButton,
  RouteLabel,
  DirectionsList,
  FollowButton,
  RecalcButton,
  CancelRouteButton,
  RouteBeaconButton,
  WalkButton,
  HeadingLabel,
  HeadingEdit,
  FaceButton,
  TurnLabel,
  TurnEdit,
  ApplyButton,
  WalkBeaconButton,
  RoadsButton,
  WalkHint,
  OptionsButton,
  WeatherButton,
  TranscriptLabel,
  TranscriptEdit,
  MapCreditsLabel,
  ServiceCreditsLabel,
};

inline constexpr std::size_t kControlCount = 44;

// Control ids, as the window reports them in its command notifications.
inline constexpr int ID_SEARCH_EDIT = 101;
inline constexpr int ID_FIND = 102;
inline constexpr int ID_PLACES_LIST = 103;
inline constexpr int ID_JUMP = 104;
inline constexpr int ID_VIRTUAL_WALK = 105;
inline constexpr int ID_TRANSCRIPT = 106;
inline constexpr int ID_ROUTE_TO = 107;
inline constexpr int ID_HEADING_EDIT = 108;
inline constexpr int ID_TURN_EDIT = 109;
inline constexpr int ID_FACE = 110;
inline constexpr int ID_APPLY = 111;
inline constexpr int ID_FIX_MAP = 112;
inline constexpr int ID_MY_LOCATION = 113;
inline constexpr int ID_AROUND_ME = 114;
inline constexpr int ID_AHEAD_OF_ME = 115;
inline constexpr int ID_NEARBY = 116;
inline constexpr int ID_SEARCH = 117;
inline constexpr int ID_ROUTE = 118;
inline constexpr int ID_WALK_BEACON = 119;
inline constexpr int ID_FOLLOW = 120;
inline constexpr int ID_RECALC = 121;
inline constexpr int ID_CANCEL_ROUTE = 122;
inline constexpr int ID_ROUTE_BEACON = 123;
inline constexpr int ID_SAVED = 124;
inline constexpr int ID_ROADS = 125;
inline constexpr int ID_PREVIOUS_PAGE = 126;
inline constexpr int ID_NEXT_PAGE = 127;
inline constexpr int ID_MORE_ABOUT_PLACE = 128;
inline constexpr int ID_DRIVE_TOUR = 129;
inline constexpr int ID_WEATHER = 130;
inline constexpr int ID_OPTIONS = 131;
inline constexpr int ID_INCREASE = 132;
inline constexpr int ID_DECREASE = 133;

enum class ControlClass : std::uint8_t { Static, Button, Edit, ListBox };

// Extra style bits beyond "child" and "visible".
enum ControlStyle : std::uint32_t {
  kNoStyle = 0,
  kTabStop = 1u << 0,
  kBorder = 1u << 1,
  kVScroll = 1u << 2,
  kAutoHScroll = 1u << 3,
  kMultiline = 1u << 4,
  kAutoVScroll = 1u << 5,
  kReadOnly = 1u << 6,
  kNotify = 1u << 7,  // list box: report selection changes
};

// Signed pixels in the main window's client area.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ControlSpec {
  Control control;
  ControlClass cls;
  std::string_view caption;
  int id;  // 0 for the labels and the directions list
  Rect rect;
  std::uint32_t style;
};

// All 44, in creation order.
std::span<const ControlSpec> control_table();
const ControlSpec& control_spec(Control control);
// The control with this non-zero id.
std::optional<Control> control_for_id(int id);
std::string_view control_name(Control control);

// The search field's label, which screen readers read as its name: a
// destination search says what its results are for.
inline constexpr std::string_view kSearchLabel = "Search a town, place, address, or latitude, longitude";
inline constexpr std::string_view kDestinationSearchLabel =
    "Search for a route destination: a town, place, address, or latitude, longitude";

// Credit lines of the two map sources, and the map-correction page that the
// Fix the map button opens.
inline constexpr std::string_view kOsmMapCredits =
    "Map data © OpenStreetMap contributors · ODbL · www.openstreetmap.org/copyright";
inline constexpr std::string_view kOsmServiceCredits =
    "Routes: FOSSGIS / OSRM | Weather: Open-Meteo | Fix map: www.openstreetmap.org/fixthemap";
inline constexpr std::string_view kGoogleMapCredits = "Map and places: Google Maps";
inline constexpr std::string_view kGoogleServiceCredits =
    "Routes and addresses: Google Maps | Weather: Open-Meteo";
inline constexpr std::string_view kFixTheMapAddress = "https://www.openstreetmap.org/fixthemap";

}  // namespace vl::ui
