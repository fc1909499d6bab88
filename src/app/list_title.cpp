// The words that name the list in force and the screen that shows it, apart
// from the list's filling so that the screens can use them alone.

#include "app/lists.hpp"
#include "app/lists_feature.hpp"

namespace vl::ui {

std::string_view list_title(const ListsFeature& lists) {
  switch (lists.kind) {
    case ListKind::SearchResults:
      return lists.screen == Screen::SavedPlaces ? "Saved places" : "Search results";
    case ListKind::Categories:
      return "Nearby";
    case ListKind::CategoryPlaces:
      return lists.category_word;
    case ListKind::AllPois:
      return "All POIs";
    case ListKind::DirectionalPlaces:
      return lists.directional_ahead ? "Ahead of me" : "Around me";
    case ListKind::RoadChoices:
      return "Street preview";
    case ListKind::Options:
      return "Map and driving options";
  }
  return "";
}

std::string_view screen_heading(const ListsFeature& lists) {
  switch (lists.screen) {
    case Screen::NearbyPlaces:
    case Screen::SavedPlaces:
    case Screen::StreetPreview:
      return list_title(lists);
    default:
      return screen_title(lists.screen);
  }
}

}  // namespace vl::ui
