// The words that name the list in force and the screen that shows it, apart
// from the list's filling so that the screens can use them alone.

#include "app/app_state.hpp"
#include "app/lists.hpp"

namespace vl::ui {

std::string_view list_title(const AppState& state) {
  switch (state.lists.kind) {
    case ListKind::SearchResults:
      return state.lists.screen == Screen::SavedPlaces ? "Saved places" : "Search results";
    case ListKind::Categories:
      return "Nearby";
    case ListKind::CategoryPlaces:
      return state.lists.category_word;
    case ListKind::AllPois:
      return "All POIs";
    case ListKind::DirectionalPlaces:
      return state.lists.directional_ahead ? "Ahead of me" : "Around me";
    case ListKind::RoadChoices:
      return "Street preview";
    case ListKind::Options:
      return "Map and driving options";
  }
  return "";
}

std::string_view screen_heading(const AppState& state) {
  switch (state.lists.screen) {
    case Screen::NearbyPlaces:
    case Screen::SavedPlaces:
    case Screen::StreetPreview:
      return list_title(state);
    default:
      return screen_title(state.lists.screen);
  }
}

}  // namespace vl::ui
