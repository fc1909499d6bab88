#pragma once

// The whole user-interface state: built once at start-up, used only on the
// user-interface thread, passed by mutable reference to every handler and
// to the tick. Handlers keep no reference to it between messages. Beside the
// platform services and the map it holds one record per feature (the
// *_feature.hpp headers), so that a feature starts or ends by assigning its
// record whole.

#include <memory>
#include <vector>

#include "app/check_stamp.hpp"
#include "app/drive_feature.hpp"
#include "app/lists_feature.hpp"
#include "app/requests_feature.hpp"
#include "app/route_feature.hpp"
#include "app/search_feature.hpp"
#include "app/session_feature.hpp"
#include "app/speech_feature.hpp"
#include "app/walk_feature.hpp"
#include "app/weather_feature.hpp"
#include "app/window_controls.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/clock.hpp"
#include "map/records.hpp"

#include "app/pc_location_service.hpp"
#include "app/settings.hpp"
#include "app/window.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::ui {

class FileWrites;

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
  SessionFeature session;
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
  Settings settings;
};

}  // namespace vl::ui
