// Start-up's reading of the saved session, settings and preference, and the
// writers that follow the state.

#include "app/session_files.hpp"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "app/app_state.hpp"
#include "app/file_writes.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "app/settings.hpp"
#include "app/speech.hpp"
#include "data/data_budget.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"
#include "google/google_key.hpp"

namespace vl::ui {

namespace {

namespace fs = std::filesystem;

// A session file's size and time, to tell whether another program wrote it.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  fs::file_time_type written;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp session_stamp() {
  const fs::path file = resolve_data_dir() / kSessionFile;
  FileStamp stamp;
  std::error_code ec;
  stamp.size = fs::file_size(file, ec);
  if (ec) return {};
  stamp.written = fs::last_write_time(file, ec);
  if (ec) return {};
  stamp.exists = true;
  return stamp;
}

// The session as this run last read or wrote it, and the file's stamp then.
struct SessionOnDisk {
  std::mutex guard;
  fs::path dir;
  std::optional<SessionMark> mark;
  FileStamp stamp;
};
SessionOnDisk& session_on_disk() {
  static auto& known = *new SessionOnDisk;
  return known;
}

// `merged`: the file holds another program's parts too, so the next save
// merges again even when nobody else writes meanwhile.
void remember_session(const SessionMark& mark, bool merged = false) {
  SessionOnDisk& known = session_on_disk();
  std::lock_guard lock(known.guard);
  known.dir = resolve_data_dir();
  known.mark = mark;
  known.stamp = merged ? FileStamp{} : session_stamp();
}

// What to write: ours, unless another program wrote the file since this run
// last read or wrote it; then its parts where this run changed nothing.
// Nothing when ours is written as it is.
std::optional<Session> session_over_disk(const Session& ours) {
  std::optional<SessionMark> before;
  {
    SessionOnDisk& known = session_on_disk();
    std::lock_guard lock(known.guard);
    if (known.dir != resolve_data_dir() || !known.mark || known.stamp == session_stamp()) return std::nullopt;
    before = known.mark;
  }
  Result<std::string> text = read_data_file(kSessionFile);
  Result<Session> theirs = text ? parse_session(*text) : make_error(text.error());
  if (!theirs || !is_valid(*theirs)) return std::nullopt;
  return merged_session(ours, *before, std::move(theirs).value());
}

}  // namespace

void restore_session(AppState& state) {
  RestoredSession restored = read_session();
  if (!restored.unreadable) remember_session(session_mark(restored));
  // Standing still saves nothing: what start-up restored counts as saved,
  // the demo that stands for an unreadable file too.
  state.session = {};
  state.session.saved = session_mark(restored);
  state.session.seen_saved = state.clock->now();
  if (const std::optional<std::string> error = left_alone_error(kSessionFile); restored.unreadable && error) {
    announce(state,
             not_read_sentence("Your saved session could not be read: ", *error,
                               ". You start in the demo neighborhood, and the file is left as it is."));
  } else if (restored.unreadable) {
    announce(state,
             "Your saved session could not be read, so you start in the demo neighborhood. It is kept as " +
                 unreadable_name(kSessionFile) + " when the session is next saved.");
  }
  state.area = std::move(restored.area);
  state.walk.lat = restored.point.lat;
  state.walk.lon = restored.point.lon;
  state.walk.heading = restored.heading;
  state.walk.step_index = restored.step_index;
  state.walk.turn_increment = restored.turn_increment;
  // Followed from its start; start-up projects the position onto it.
  if (restored.route) state.routes.active = new_active_route(std::move(*restored.route));
}

bool restore_settings(AppState& state) {
  SettingsRead read = load_settings();
  state.settings = read.settings;
  set_data_budget(state.settings.data_budget_mb * kMegabyte);
  if (std::string notice = settings_notice(read); !notice.empty()) announce(state, notice);
  // Only whether a key exists matters here: each Google request loads it again.
  return state.settings.google_mode && load_google_key().ok();
}

void start_google_mode(AppState& state) {
  // Google neighbourhoods are never stored: an empty one stands in until the
  // first arrives. A saved route belongs to the map it was planned on.
  state.area = google_placeholder_area({state.walk.lat, state.walk.lon});
  state.routes.active.reset();
  request_source_neighborhood(state, true);
}

void request_source_neighborhood(AppState& state, bool google_mode) {
  if (state.requests.tx) (void)state.requests.tx->send(request::SetGoogleMode{google_mode});
  const bool busy = state.requests.in_flight;
  submit_request(state, request::LoadNeighborhood{
                            NeighborhoodTarget{"Current position", {state.walk.lat, state.walk.lon}}});
  if (!busy) state.requests.source_load_in_flight = state.requests.in_flight;
}

void settle_area_for_source(AppState& state) {
  if (!state.settings.google_mode && state.area.version == 10) {
    state.area = osm_placeholder_area({state.walk.lat, state.walk.lon});
  }
}

std::optional<bool> read_start_location_preference(AppState& state) {
  bool unreadable = false;
  std::optional<bool> stored = read_preferences(&unreadable);
  if (const std::optional<std::string> error = left_alone_error(kPreferencesFile); unreadable && error) {
    announce(state, not_read_sentence("Your start-location preference could not be read: ", *error,
                                      ". You are asked again, and the file is left as it is."));
  } else if (unreadable) {
    announce(state,
             "Your start-location preference could not be read, so you are asked again. It is kept as " +
                 unreadable_name(kPreferencesFile) + ".");
  }
  return stored;
}

bool save_start_location_preference(AppState& state, bool start_at_pc_location) {
  Status saved = save_preferences(start_at_pc_location);
  if (!saved) {
    announce(state, not_saved_sentence("The start-location preference", kPreferencesFileName, saved.error()));
  }
  return saved.ok();
}

namespace {

// The longest a change of the session waits for the tick's save: what a
// crash or power cut may lose.
constexpr auto kUnsavedAtMost = std::chrono::seconds(60);

SessionMark mark_to_save(const AppState& state) {
  return session_mark_to_save(state.area, {state.walk.lat, state.walk.lon}, state.walk.heading,
                              state.walk.step_index, state.walk.turn_increment,
                              state.routes.active ? &state.routes.active->route : nullptr,
                              state.settings.google_mode);
}

// `by_tick`: the tick's own save, whose failure is said once until a save
// succeeds; every other save says each failure, as the user made it.
void hand_over_session(AppState& state, bool by_tick) {
  const Session session =
      session_to_save(state.area, {state.walk.lat, state.walk.lon}, state.walk.heading, state.walk.step_index,
                      state.walk.turn_increment, state.routes.active ? &state.routes.active->route : nullptr,
                      state.settings.google_mode);
  SessionMark mark = session_mark(session);
  state.session.saved = mark;
  state.session.seen_saved = state.clock->now();
  state.session.unsaved_since.reset();
  // Nothing in the state changes when the write fails. The session holds a
  // copy of the map, so the save needs nothing of the state.
  // Under the folder's save lock: a session another program wrote meanwhile
  // keeps what this run did not change.
  write_off_the_keys(
      state,
      [session = std::move(session)] {
        // Made before the lock is taken: a bookmark's save waits for no map being written out.
        const std::string text = write_session(session);
        return with_save_lock([&] {
          const std::optional<Session> merged = session_over_disk(session);
          Status saved = write_data_file(kSessionFile, merged ? write_session(*merged) : text);
          if (saved) remember_session(session_mark(session), merged.has_value());
          return saved;
        });
      },
      [mark = std::move(mark), by_tick](AppState& s, const Status& saved) {
        SessionFeature& saves = s.session;
        if (saved) {
          saves.failure_said = false;
          return;
        }
        if (saves.saved == mark) saves.saved.reset();
        const bool said_before = std::exchange(saves.failure_said, true);
        if (by_tick && said_before) return;
        announce(s, not_saved_sentence("The session", kSessionFile, saved.error()));
      });
}

}  // namespace

void save_session(AppState& state) { hand_over_session(state, false); }

void save_session_when_due(AppState& state, Instant now) {
  SessionFeature& saves = state.session;
  if (saves.saved == mark_to_save(state)) {
    saves.seen_saved = now;
    saves.unsaved_since.reset();
    return;
  }
  if (!saves.unsaved_since) saves.unsaved_since = saves.seen_saved.value_or(now);
  if (now - *saves.unsaved_since >= kUnsavedAtMost) hand_over_session(state, true);
}

}  // namespace vl::ui
