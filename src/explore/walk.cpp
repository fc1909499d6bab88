#include "explore/walk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/file_writes.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/session.hpp"
#include "app/session_files.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/counted.hpp"
#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/portable_math.hpp"
#include "data/bookmarks.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "explore/moving.hpp"
#include "explore/walking_route.hpp"
#include "map/alike_places.hpp"
#include "map/area_index.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"

namespace vl::explore {

namespace fs = std::filesystem;
namespace {

constexpr double kEarthRadiusM = 6371000.0;
constexpr double kSnapLimitM = 100.0;
// Closer than this a snap would not move the user noticeably.
constexpr double kAlreadyOnStreetM = 0.5;
constexpr std::size_t kNearestPlacesCount = 10;

// "On A" reads "on A" inside a sentence; "At corner of A and B", "at ...".
std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string step_text(const AppState& state) {
  return "Step " + counted(format_int(step_length_m(state.walk.step_index)), "metre", "metres");
}

struct BeaconTarget {
  std::string name;
  Point position;
};

// The selected row of the list shown (places, search results, saved places
// or road choices), else the drive's destination, else the followed route's.
std::optional<BeaconTarget> beacon_target_of(const AppState& state) {
  if (const std::optional<ui::ListRow> row = ui::selected_destination_row(state)) {
    return BeaconTarget{row->destination_name(), {row->lat, row->lon}};
  }
  if (state.drive.car) return BeaconTarget{state.drive.car->route.name, state.drive.car->route.destination};
  if (state.routes.active)
    return BeaconTarget{state.routes.active->route.name, state.routes.active->route.destination};
  return std::nullopt;
}

// The target as seen from here and now: a list row's own distance is the
// one from where the list was made.
std::string beacon_target_text(const AppState& state, const BeaconTarget& target) {
  return target.name + ", " + seen_from(state.walk.lat, state.walk.lon, state.walk.heading, target.position);
}

}  // namespace

int step_length_m(std::uint64_t step_index) {
  return kStepLengthsM[std::min<std::uint64_t>(step_index, kStepLengthsM.size() - 1)];
}

Point step_destination(double lat, double lon, double direction_deg, double length_m) {
  const double delta = length_m / kEarthRadiusM;
  return destination_point(lat, lon, direction_deg, pmath::sin(delta), pmath::cos(delta));
}

void change_step_length(AppState& state, int delta) {
  if (delta > 0) {
    state.walk.step_index = std::min<std::uint64_t>(state.walk.step_index + 1, kStepLengthsM.size() - 1);
  } else {
    state.walk.step_index =
        state.walk.step_index == 0 ? 0 : std::min<std::uint64_t>(state.walk.step_index - 1, 5);
  }
  ui::announce(state, step_text(state));
}

void step(AppState& state, double direction_deg, double new_heading, Instant now) {
  play_movement_cue(state, now);
  const Point to =
      step_destination(state.walk.lat, state.walk.lon, direction_deg, step_length_m(state.walk.step_index));
  move_to(state, to.lat, to.lon, new_heading, now);
}

void turn(AppState& state, double degrees) {
  // The next drive step would turn the car back to its road without a word.
  if (state.drive.car) {
    ui::announce(state, kDriveHeadingFollowsRoad);
    return;
  }
  const double heading = normalized_heading(state.walk.heading + degrees);
  state.walk.heading = heading;
  state.audio->update_listener(state.walk.lat, state.walk.lon, heading, main_window_in_foreground(state));
  show_heading(state);
  ui::announce(state, std::string(degrees < 0.0 ? "Left " : "Right ") +
                          counted(format_fixed(std::fabs(degrees), 0), "degree", "degrees") + ". Facing " +
                          std::string(compass_name(heading)) + " at " +
                          counted(format_fixed(heading, 0), "degree", "degrees"));
}

void snap_to_street(AppState& state, Instant now) {
  // Strictly within the next number up is at most the limit.
  const std::optional<NearestRoadPoint> nearest = ui::map_index(state).nearest_road_point_within(
      state.area, Point{state.walk.lat, state.walk.lon}, std::nextafter(kSnapLimitM, kSnapLimitM * 2.0));
  if (!nearest) {
    const bool any_street = std::any_of(state.area.roads.begin(), state.area.roads.end(),
                                        [](const Road& road) { return road.points.size() >= 2; });
    ui::announce(state, any_street ? "No mapped street within 100 metres."
                                   : "No mapped streets in this neighborhood.");
    return;
  }
  if (!(nearest->distance_m <= kSnapLimitM)) {
    ui::announce(state, "No mapped street within 100 metres.");
    return;
  }
  const AreaIndex& index = ui::map_index(state);
  const std::string street = current_street_text(state.area, nearest->lat, nearest->lon, &index);
  if (nearest->distance_m < kAlreadyOnStreetM) {
    ui::announce(state, "Already " + lower_first(street) + ".");
    return;
  }
  // The snap's own sentence says the street; the move's would repeat it.
  std::optional<std::string> said = state.walk.announcer.announced_street_key;
  if (std::optional<StreetAnnouncement> here =
          corner_description(state.area, nearest->lat, nearest->lon, &index))
    state.walk.announcer.announced_street_key = here->key;
  if (!move_to(state, nearest->lat, nearest->lon, state.walk.heading, now)) {
    state.walk.announcer.announced_street_key = std::move(said);
    return;
  }
  ui::announce(state, street + ", " + counted(format_fixed(nearest->distance_m, 0), "metre", "metres") +
                          " from where you were.");
}

namespace {

// The area file's text of the map in use, made once per map: the index is
// made again whenever the map changes, and the street of a Google
// neighbourhood, which changes in place, is compared. A file this text was
// written to, or found to hold this map, that stands as it was left is what
// every later bookmark of the map points at.
struct KeptFile {
  fs::path path;
  std::uintmax_t size = 0;
  fs::file_time_type time;
};
struct AreaText {
  std::weak_ptr<const AreaIndex> of;
  std::string google_street;
  std::shared_ptr<const std::string> text;
  std::vector<KeptFile> files;
};

AreaText& area_text() {
  static AreaText text;
  return text;
}

std::optional<fs::file_time_type> as_left(const fs::path& path, std::uintmax_t text_size) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size != text_size) return std::nullopt;
  const fs::file_time_type time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return time;
}

// Says how a bookmark's save ended; true when it was saved.
bool said_bookmark(AppState& state, const std::string& name, const Result<AddedBookmark>& added,
                   std::string_view failed_file, bool map_kept, bool in_saved_places) {
  if (!added) {
    ui::announce(state, not_saved_sentence("The bookmark", failed_file, added.error()));
    return false;
  }
  const bool unreadable = added->earlier_list_kept_aside;
  // Every bookmark is named when it is saved; the saved places need no hint.
  const std::string browse = in_saved_places ? "" : " Press J to browse bookmarks.";
  if (!map_kept) {
    ui::announce(state,
                 "Bookmark saved without a map: none had loaded here yet, so its neighborhood loads when "
                 "you open it: " +
                     name + "." + browse);
  } else if (unreadable) {
    ui::announce(state, "Bookmark and its neighborhood saved for offline use in a new list: " + name +
                            ". Your earlier saved places could not be read and are kept as " +
                            last_kept_aside_name(kBookmarksFileName) + ".");
  } else {
    ui::announce(state, "Bookmark and its neighborhood saved for offline use: " + name + "." + browse);
  }
  return true;
}

// Whether the area file holds this map, as a load of it would make it.
bool holds_map(const std::string& file, const std::string& text) {
  Result<Area> stored = load_area_cache(file);
  if (!stored) return false;
  std::string stored_text;
  write_area(normalize_area_places(std::move(stored).value()), stored_text);
  return stored_text == text;
}

// The map's text, once a B needs it; made away from the keys.
struct MapText {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const Area> copy;
  const std::string& get() {
    if (!text) {
      auto made = std::make_shared<std::string>();
      write_area(*copy, *made);
      text = std::move(made);
    }
    return *text;
  }
};

// The area file a new bookmark points at, chosen under the save lock: a
// file known to hold this map (one a B wrote or found, standing as it was
// left; the maps the worker answered with; a kept area at its centre), or
// else the file the position names, written anew, unless a saved place
// opens that file and it holds another map: then a file of its own.
Result<KeptMap> keep_bookmark_map(MapText& map, const std::vector<KeptFile>& known, const fs::path& dir,
                                  const Point& center, const Point& here, const SavedPlacesMaps& needed,
                                  std::string& failed_file) {
  const auto name_of = [](const fs::path& path) {
    const auto u8 = path.filename().u8string();
    return std::string(u8.begin(), u8.end());
  };
  for (const KeptFile& file : known) {
    if (file.path.parent_path() == dir && as_left(file.path, file.size) == file.time)
      return KeptMap{name_of(file.path), false};
  }
  const std::string& text = map.get();
  std::vector<std::string> in_use = maps_in_use();
  for (auto it = in_use.rbegin(); it != in_use.rend(); ++it) {
    if (holds_map(*it, text)) {
      note_data_file_used(*it);
      return KeptMap{*it, false};
    }
  }
  std::string found;
  if (std::optional<Area> stored = find_cached_area(center, "area_v9_", &found)) {
    std::string stored_text;
    write_area(*stored, stored_text);
    if (stored_text == text) {
      note_data_file_used(found);
      return KeptMap{found, false};
    }
  }
  std::string file = area_cache_name("v9", here);
  std::error_code ec;
  for (unsigned n = 2; !dir.empty() && fs::exists(dir / utf8_path(file), ec); ++n) {
    if (holds_map(file, text)) return KeptMap{file, false};
    if (!needed.needs(file)) break;
    file = numbered_area_cache_name(here, n);
  }
  const bool made = !dir.empty() && !fs::exists(dir / utf8_path(file), ec) && !ec;
  if (Status written = write_data_file(file, text); !written) {
    failed_file = file;
    return make_error(written.error());
  }
  return KeptMap{file, made};
}

}  // namespace

void save_bookmark(AppState& state, bool in_saved_places, std::function<void(AppState&)> saved) {
  const Point here{state.walk.lat, state.walk.lon};
  const Bookmark place{position_name(state.area, here.lat, here.lon, &ui::map_index(state)), here};
  // An empty stand-in is no map to keep: the bookmark's neighbourhood is
  // then loaded when it is opened.
  if (ui::holds_no_map(state.area, state.settings.google_mode)) {
    const Result<AddedBookmark> added = vl::add_bookmark(place, DamagedBookmarks::kept_aside);
    if (said_bookmark(state, place.name, added, kBookmarksFileName, false, in_saved_places) && saved)
      saved(state);
    return;
  }
  const std::shared_ptr<const AreaIndex> index = ui::shared_map_index(state);
  AreaText& kept = area_text();
  if (kept.of.lock() != index || kept.google_street != state.area.google_street) {
    kept = {index, state.area.google_street, nullptr, {}};
  }
  const fs::path dir = resolve_data_dir();
  // The map is chosen or written and the list saved in one hold of the save
  // lock, away from the keys, so that no budget check between the two
  // removes the map a bookmark names. A file that cannot be read is moved
  // aside by the save, never replaced.
  struct Outcome {
    MapText map;
    Result<AddedBookmark> added = Error{};
    std::string failed_file = kBookmarksFileName;
  };
  auto outcome = std::make_shared<Outcome>();
  outcome->map.text = kept.text;
  if (!kept.text) outcome->map.copy = std::make_shared<const Area>(state.area);
  ui::write_off_the_keys(
      state,
      [outcome, place, known = kept.files, dir, center = state.area.center] {
        outcome->added =
            vl::add_bookmark(place, DamagedBookmarks::kept_aside, [&](const SavedPlacesMaps& needed) {
              return keep_bookmark_map(outcome->map, known, dir, center, place.point, needed,
                                       outcome->failed_file);
            });
        if (outcome->added) note_map_in_use(outcome->added->area_file);
        return ok_status();
      },
      [outcome, of = std::weak_ptr(index), street = state.area.google_street, dir, name = place.name,
       in_saved_places, saved = std::move(saved)](AppState& s, const Status&) {
        AreaText& now = area_text();
        const std::shared_ptr<const AreaIndex> map = of.lock();
        if (outcome->added && map && now.of.lock() == map && now.google_street == street) {
          if (!now.text) now.text = outcome->map.text;
          const fs::path path = dir / utf8_path(outcome->added->area_file);
          std::error_code ec;
          const std::uintmax_t size = fs::file_size(path, ec);
          const bool listed = std::any_of(now.files.begin(), now.files.end(),
                                          [&](const KeptFile& file) { return file.path == path; });
          if (now.text == outcome->map.text && !dir.empty() && !ec && !listed) {
            if (const std::optional<fs::file_time_type> time = as_left(path, size))
              now.files.push_back({path, size, *time});
          }
        }
        if (said_bookmark(s, name, outcome->added, outcome->failed_file, true, in_saved_places) && saved)
          saved(s);
      });
}

void toggle_mute(AppState& state) {
  state.speech.muted = !state.speech.muted;
  if (state.speech.muted) {
    ui::nvda_cancel(state.nvda);
    state.audio->stop_cues();
    // The last words before the silence, or the user never learns of it.
    ui::announce_through_mute(state, "Automatic speech and spatial cues off.");
  } else {
    ui::announce(state, "Automatic speech and spatial cues on.");
  }
}

void undo_move(AppState& state, Instant now) {
  if (state.walk.undo_history.empty()) {
    ui::announce(state, "No earlier position.");
    return;
  }
  // The next drive step would otherwise carry the restored position away.
  if (state.drive.car) {
    state.drive = {};
    ui::announce(state, "Virtual drive ended. Exploring from this position.");
  }
  const UndoEntry entry = state.walk.undo_history.back();
  state.walk.undo_history.pop_back();
  state.walk.lat = entry.lat;
  state.walk.lon = entry.lon;
  state.walk.heading = entry.heading;
  // Progress and notices start again from the restored position.
  if (state.routes.active) state.routes.active = new_active_route(state.routes.active->route);
  // Face would otherwise turn back to the heading that was undone.
  show_heading(state);
  restart_walk_speech(state, now);
  say_arrival(state, place_name_here(state));
  check_map_coverage(state, false, now);
}

void end_or_cancel(AppState& state) {
  // The reply of a drive tour still loading is dropped when it comes.
  const bool drive_request = state.drive_request.pending;
  if (drive_request) {
    ++state.requests.drive_generation;
    state.drive_request = {};
  }
  if (state.drive.car) {
    state.drive = {};
    ui::save_session(state);
    ui::announce(state, std::string(drive_request ? "Drive request cancelled. " : "") +
                            "Virtual drive ended. You can explore from here.");
    return;
  }
  if (drive_request) {
    ui::announce(state, "Drive request cancelled.");
    return;
  }
  const bool had_route = state.routes.active.has_value();
  // The reply of a walking route still being calculated is dropped when it
  // comes: the generation below outdates it.
  const bool route_request = std::exchange(state.routes.pending, false);
  const std::optional<Point> beacon = state.audio->beacon_position();
  if (state.routes.active && beacon && *beacon == state.routes.active->route.destination)
    state.audio->stop_cues();
  drop_walking_route(state);
  ++state.requests.route_generation;
  ui::show_screen(state, ui::Screen::Explore);
  state.window->set_focus(state.controls.walk_button);
  if (route_request) {
    ui::announce(state, had_route ? "Walking route request cancelled. Route cancelled."
                                  : "Walking route request cancelled.");
    return;
  }
  ui::announce(state, had_route ? "Route cancelled." : "No route to cancel.");
}

void follow_route(AppState& state, Instant now) {
  if (state.drive.car) {
    ui::announce(state, "F follows walking routes; the virtual drive moves by itself.");
    return;
  }
  if (!state.routes.active) {
    ui::announce(state, "No active route. Ctrl+D finds a destination.");
    return;
  }
  if (walking_route_done(state.routes)) {
    ui::announce(state, "This walking route is complete. U cancels it.");
    return;
  }
  const RoutePose pose = follow_route_step(*state.routes.active, state.walk.lat, state.walk.lon,
                                           step_length_m(state.walk.step_index));
  play_movement_cue(state, now);
  // The move's update looks for the walker where F put him: past a U-turn he
  // stands on both passes, nearer the old progress on the pass behind.
  const double progress = state.routes.active->progress_m;
  state.routes.active->progress_m = pose.along_m;
  if (!move_to(state, pose.lat, pose.lon, pose.bearing, now) && state.routes.active)
    state.routes.active->progress_m = progress;
}

void pause_drive(AppState& state, Instant now) {
  if (!state.drive.car && state.drive_request.pending) {
    ui::announce(state, "The drive route is still loading. U cancels it.");
    return;
  }
  if (!state.drive.car) {
    ui::announce(state, "Select a destination in a place or search list, then choose Drive tour.");
    return;
  }
  state.drive.car->paused = !state.drive.car->paused;
  state.drive.car->tick_clock = now;
  ui::announce(state, state.drive.car->paused ? "Virtual drive paused." : "Virtual drive resumed.");
}

// The labels of the ten nearest places, address points left out.
std::string nearest_places_text(const AppState& state) {
  // Only the ten spoken are labelled: a label asks for the nearest road.
  const AreaIndex& index = ui::map_index(state);
  const std::span<const std::uint8_t> marks = index.row_marks();
  const std::vector<std::size_t> nearest = index.nearest_places(
      state.area, Point{state.walk.lat, state.walk.lon}, kNearestPlacesCount, [&](std::size_t i) {
        return state.area.places[i].kind != "address" && (marks[i] & kRowOfListed) != 0;
      });
  const std::vector<ui::ListRow> rows =
      ui::place_rows(nearest, state.area, state.walk.lat, state.walk.lon, state.walk.heading, &index);
  if (rows.empty()) return "No nearby places.";
  std::string text;
  for (std::size_t i = 0; i < rows.size() && i < kNearestPlacesCount; ++i) {
    if (!text.empty()) text += ". ";
    text += rows[i].label;
  }
  return text + ".";
}

void toggle_beacon(AppState& state) {
  if (state.speech.muted) {
    ui::announce_through_mute(state, kSoundMuted);
    return;
  }
  const std::optional<BeaconTarget> target = beacon_target_of(state);
  if (!target) {
    if (state.audio->beacon_position()) {
      state.audio->stop_cues();
      ui::announce(state, "Audio beacon off.");
    } else {
      ui::announce(state, "Choose a nearby place or start a route, then press K for its audio beacon.");
    }
    return;
  }
  if (!state.audio->has_output()) {
    // The way to the target is worth hearing even without its sound.
    ui::announce(state,
                 beacon_target_text(state, *target) + ". No audio output device available for a beacon.");
    return;
  }
  if (state.audio->toggle_beacon(target->position, {state.walk.lat, state.walk.lon}, state.walk.heading)) {
    ui::announce(state,
                 "Audio beacon on: " + beacon_target_text(state, *target) + ". Press K again to stop.");
  } else {
    ui::announce(state, "Audio beacon off.");
  }
}

}  // namespace vl::explore
