#pragma once

// The controls of the main window that handlers reach, held by the
// application state.

#include "app/controls.hpp"
#include "app/screens.hpp"

namespace vl::ui {

// The controls handlers reach, and the layout groups.
struct WindowControls {
  Control title_label = Control::TitleLabel;
  Control search_edit = Control::SearchEdit;
  Control places_list = Control::PlacesList;
  Control walk_button = Control::WalkButton;
  Control transcript_edit = Control::TranscriptEdit;
  Control map_credits_label = Control::MapCreditsLabel;
  Control service_credits_label = Control::ServiceCreditsLabel;
  Control route_label = Control::RouteLabel;
  Control directions_list = Control::DirectionsList;
  Control previous_page_button = Control::PreviousPageButton;
  Control next_page_button = Control::NextPageButton;
  Control heading_edit = Control::HeadingEdit;
  Control turn_edit = Control::TurnEdit;
  LayoutGroups groups = build_layout_groups();
};

}  // namespace vl::ui
