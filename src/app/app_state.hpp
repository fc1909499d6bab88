#pragma once

// The whole user-interface state: built once at start-up, used only on the
// user-interface thread, passed by mutable reference to every handler and
// to the tick. Handlers keep no reference to it between messages.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/walk_state.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/clock.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"
#include "navigation/following.hpp"
#include "services/payloads.hpp"
#include "services/weather.hpp"
#include "worker/worker.hpp"

#include "app/controls.hpp"
#include "app/driving_settings.hpp"
#include "app/list_kind.hpp"
#include "app/pc_location_service.hpp"
#include "app/screens.hpp"
#include "app/transcript.hpp"
#include "app/window.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::ui {

class FileWrites;

using Instant = MonotonicClock::time_point;

// Where and when the last periodic request of one kind was made; the
// instant is absent until the first one.
struct CheckStamp {
  double lat = 0.0;
  double lon = 0.0;
  std::optional<Instant> at;
};

struct AppState {
  // Platform services; not owned, they outlive the state.
  UiWindow* window = nullptr;
  SpeechOutput* nvda = nullptr;
  Shell* shell = nullptr;
  PcLocationService* pc_location = nullptr;
  // The default sound device; without one the program runs silently.
  audio::AudioOutputOpener audio_output_opener;

  // Speech
  std::string nvda_status;
  bool muted = false;
  Transcript transcript;
  // Until the main window first shows, announcements wait here to be spoken.
  bool window_shown = false;
  std::vector<std::string> deferred_speech;
  explore::WalkAnnouncer walk_announcer;
  // Without an output device the engine stays silent.
  std::shared_ptr<audio::AudioEngine> audio = audio::make_silent_audio_engine();

  // Position
  double heading = 0.0;
  double turn_increment = 15.0;
  std::uint64_t step_index = 2;

  // Map and position
  Area area;
  std::vector<Area> previous_areas;  // at most 8, newest last
  // The index of `area`, kept by map_index (app/map_index.hpp).
  mutable std::shared_ptr<const AreaIndex> map_index;
  // The thread that saves whole maps away from the keys, when the program
  // starts one (app/file_writes.hpp); without it they are saved at once.
  std::shared_ptr<FileWrites> file_writes;
  double lat = 0.0;
  double lon = 0.0;
  std::vector<explore::UndoEntry> undo_history;  // at most 1000, oldest first
  std::optional<ActiveRoute> route;              // the walking route being followed
  // Counters that outdate replies: a reply echoing another value is dropped.
  std::uint64_t area_generation = 0;
  std::uint64_t route_generation = 0;
  std::uint64_t drive_generation = 0;

  // Channels to the worker, set when it starts. `reply_tx` is cloned into
  // every PC-location thread.
  std::optional<RequestSender> request_tx;
  std::optional<ReplyReceiver> reply_rx;
  std::optional<ReplySender> reply_tx;

  // Drive, traffic and weather
  std::optional<explore::DriveState> drive;
  std::optional<TrafficFlowSegment> traffic_flow;
  std::vector<TrafficIncident> traffic_incidents;
  std::optional<std::string> pending_speech;  // queued by a drive address check
  Point pending_speech_at;                    // where that check was made
  // A drive tour asked for and not yet answered, and the car's positions
  // since it was asked for while a drive ran.
  bool drive_request_pending = false;
  std::vector<Point> drive_request_track;
  std::optional<WeatherReport> last_weather;
  // `last_weather` answered `last_weather_check`: only then may Y repeat it.
  bool last_weather_answers_check = false;
  // Seeds each drive's driving style; tests fix it.
  explore::WallClock* wall_clock = &explore::system_wall_clock();

  // The monotonic clock of every spacing rule; tests inject their own.
  MonotonicClock* clock = &steady_monotonic_clock();

  // Screens and lists
  Screen screen = Screen::Explore;
  ListKind list_kind = ListKind::SearchResults;
  std::vector<ListRow> list_rows;                 // all rows of all pages
  std::vector<explore::RoadChoice> road_choices;  // row i belongs to choice i
  std::vector<std::string> categories;            // the picker rows, category words
  std::string category_word;                      // the category whose places are listed
  bool directional_ahead = false;                 // the directional places are Ahead of me
  std::uint64_t list_page = 0;
  std::uint64_t directions_page = 0;
  bool destination_search = false;
  // The purpose of the search last sent, and its answer when it came while
  // the Search screen was not shown: it waits there, not taking the keys.
  bool sent_search_destination = false;
  std::optional<std::vector<SearchResult>> waiting_search_results;
  // What a jump that loads a neighbourhood goes to, said first on arrival.
  std::optional<std::string> jump_name;
  // The last walking route was asked for from the walk view.
  bool route_asked_from_walk = false;
  // A walking route asked of the worker and not yet answered or cancelled.
  bool walking_route_pending = false;

  // Flags
  bool start_at_pc_location = false;
  bool request_in_flight = false;
  // The request in flight is the neighbourhood load of start-up or of a
  // map source change.
  bool source_load_in_flight = false;
  // A PC location that came while that load ran, used once it ends.
  std::optional<reply::PcLocation> held_pc_location;
  bool map_request_pending = false;
  bool map_download_failed = false;
  bool map_check_asked = false;       // the pending map check is R's: its outcome is said
  bool map_not_kept_said = false;     // an automatic map that could not be cached was said
  bool address_refusal_said = false;  // Google refused the addresses of the last neighbourhoods
  bool weather_pending = false;
  bool flow_pending = false;
  bool flow_failure_announced = false;
  bool incidents_pending = false;
  bool incidents_failure_announced = false;
  bool drive_address_pending = false;
  bool google_refresh_pending = false;

  // Times of the last checks
  std::optional<Instant> last_map_request;
  std::optional<Instant> last_movement_cue;
  CheckStamp last_flow_request;
  CheckStamp last_incidents_request;
  CheckStamp last_drive_address_request;
  CheckStamp last_street_check;
  CheckStamp last_weather_check;

  // The driving settings in force; `driving.google_mode` is the map source.
  DrivingSettings driving;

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
