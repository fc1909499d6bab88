#pragma once

// The whole user-interface state: built once at start-up, used only on the
// user-interface thread, passed by mutable reference to every handler and
// to the tick. Handlers keep no reference to it between messages.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls.hpp"
#include "ui/list_kind.hpp"
#include "ui/screens.hpp"
#include "ui/transcript.hpp"
#include "ui/window.hpp"

namespace vl::ui {

struct AppState {
  // Platform services; not owned, they outlive the state.
  UiWindow* window = nullptr;
  SpeechOutput* nvda = nullptr;
  Shell* shell = nullptr;

  // Speech
  std::string nvda_status;
  bool muted = false;
  Transcript transcript;
  // Until the main window first shows, announcements wait here to be spoken.
  bool window_shown = false;
  std::vector<std::string> deferred_speech;

  // Position
  double heading = 0.0;
  double turn_increment = 15.0;
  std::uint64_t step_index = 2;

  // Screens and lists
  Screen screen = Screen::Explore;
  ListKind list_kind = ListKind::SearchResults;
  std::uint64_t list_page = 0;
  std::uint64_t directions_page = 0;
  bool destination_search = false;

  // Flags
  bool start_at_pc_location = false;

  // The map source in force (Google Maps when set). Moves into the driving
  // settings once they exist.
  bool google_mode = false;

  // Window: the controls handlers reach, and the layout groups.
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
