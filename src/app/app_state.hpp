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

// What is spoken and where it is kept.
struct SpeechFeature {
  std::string nvda_status;
  bool muted = false;
  Transcript transcript;
  // Until the main window first shows, announcements wait here to be spoken.
  bool window_shown = false;
  std::vector<std::string> deferred;
};

// Where the user stands and faces, how he moves, and what the walking speech
// has said.
struct WalkFeature {
  double lat = 0.0;
  double lon = 0.0;
  double heading = 0.0;
  double turn_increment = 15.0;
  std::uint64_t step_index = 2;
  std::vector<explore::UndoEntry> undo_history;  // at most 1000, oldest first
  explore::WalkAnnouncer announcer;
  std::optional<Instant> last_movement_cue;
};

// The walking route being followed, and one asked for.
struct RouteFeature {
  std::optional<ActiveRoute> active;
  // The last walking route was asked for from the walk view.
  bool asked_from_walk = false;
  // A walking route asked of the worker and not yet answered or cancelled.
  bool pending = false;
};

// The running drive with its traffic and its periodic requests: a drive
// starts and ends by one assignment of the whole record.
struct DriveFeature {
  std::optional<explore::DriveState> car;
  std::optional<TrafficFlowSegment> traffic_flow;
  std::vector<TrafficIncident> traffic_incidents;
  std::optional<std::string> pending_speech;  // queued by a drive address check
  Point pending_speech_at;                    // where that check was made
  bool flow_pending = false;
  bool flow_failure_announced = false;
  bool incidents_pending = false;
  bool incidents_failure_announced = false;
  bool address_pending = false;
  CheckStamp last_flow_request;
  CheckStamp last_incidents_request;
  CheckStamp last_address_request;
};

// A drive tour asked for and not yet answered, and the car's positions since
// it was asked for while a drive ran. It outlives the drive it was asked in.
struct DriveRequest {
  bool pending = false;
  std::vector<Point> track;
};

// The screen shown and the rows of its lists.
struct ListsFeature {
  Screen screen = Screen::Explore;
  ListKind kind = ListKind::SearchResults;
  std::vector<ListRow> rows;                      // all rows of all pages
  std::vector<explore::RoadChoice> road_choices;  // row i belongs to choice i
  std::vector<std::string> categories;            // the picker rows, category words
  std::string category_word;                      // the category whose places are listed
  bool directional_ahead = false;                 // the directional places are Ahead of me
  std::uint64_t page = 0;
  std::uint64_t directions_page = 0;
};

struct SearchFeature {
  bool destination = false;
  // The purpose of the search last sent, and its answer when it came while
  // the Search screen was not shown: it waits there, not taking the keys.
  bool sent_destination = false;
  std::optional<std::vector<SearchResult>> waiting_results;
  // What a jump that loads a neighbourhood goes to, said first on arrival.
  std::optional<std::string> jump_name;
};

// The worker's channels and what is asked of it.
struct RequestsFeature {
  // Counters that outdate replies: a reply echoing another value is dropped.
  std::uint64_t area_generation = 0;
  std::uint64_t route_generation = 0;
  std::uint64_t drive_generation = 0;
  // Set when the worker starts. `reply_tx` is cloned into every PC-location
  // thread.
  std::optional<RequestSender> tx;
  std::optional<ReplyReceiver> reply_rx;
  std::optional<ReplySender> reply_tx;
  bool in_flight = false;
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
  bool google_refresh_pending = false;
  std::optional<Instant> last_map_request;
  CheckStamp last_street_check;
};

struct WeatherFeature {
  std::optional<WeatherReport> report;
  // `report` answered `last_check`: only then may Y repeat it.
  bool answers_check = false;
  bool pending = false;
  CheckStamp last_check;
};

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

struct AppState {
  // Platform services; not owned, they outlive the state.
  UiWindow* window = nullptr;
  SpeechOutput* nvda = nullptr;
  Shell* shell = nullptr;
  PcLocationService* pc_location = nullptr;
  // The default sound device; without one the program runs silently.
  audio::AudioOutputOpener audio_output_opener;
  // Without an output device the engine stays silent.
  std::shared_ptr<audio::AudioEngine> audio = audio::make_silent_audio_engine();
  // Seeds each drive's driving style; tests fix it.
  explore::WallClock* wall_clock = &explore::system_wall_clock();
  // The monotonic clock of every spacing rule; tests inject their own.
  MonotonicClock* clock = &steady_monotonic_clock();

  // The map
  Area area;
  std::vector<Area> previous_areas;  // at most 8, newest last
  // The index of `area`, kept by map_index (app/map_index.hpp).
  mutable std::shared_ptr<const AreaIndex> map_index;
  // The thread that saves whole maps away from the keys, when the program
  // starts one (app/file_writes.hpp); without it they are saved at once.
  std::shared_ptr<FileWrites> file_writes;

  SpeechFeature speech;
  WalkFeature walk;
  RouteFeature routes;
  DriveFeature drive;
  DriveRequest drive_request;
  ListsFeature lists;
  SearchFeature search;
  RequestsFeature requests;
  WeatherFeature weather;
  WindowControls controls;

  bool start_at_pc_location = false;
  // The driving settings in force; `driving.google_mode` is the map source.
  DrivingSettings driving;
};

}  // namespace vl::ui
