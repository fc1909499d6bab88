#pragma once

// The state and its files: the session saved at exit, after the changes
// that matter and by the tick within a minute of any other, the driving
// settings and the start-location preference read at start-up, and the
// switch of the map source.

#include <optional>

#include "app/check_stamp.hpp"

namespace vl::ui {

struct AppState;

// A failed write is said; the state is unchanged either way.
void save_session(AppState& state);
// The tick's share: a session that differs from the one last saved is saved
// once it has differed for a minute, so that walking saves it at most once a
// minute. Its failure is said once until a save succeeds.
void save_session_when_due(AppState& state, Instant now);
void restore_session(AppState& state);
// Reads the driving settings; in Google mode also looks for the key.
// Returns whether a Google key was found.
bool restore_settings(AppState& state);
// The Google-mode placeholder neighbourhood and its first request.
void start_google_mode(AppState& state);
// Tells the worker the map source (a failed send is ignored) and asks for
// the neighbourhood at the position through submit_request.
void request_source_neighborhood(AppState& state, bool google_mode);

// Outside Google mode a Google-made area is no map: the empty OpenStreetMap
// one stands at the position in its place, so that the map check asks for
// the neighbourhood there at once.
void settle_area_for_source(AppState& state);
// The stored start-location answer, none when preferences.json is missing
// or unusable; a file that exists but is unusable is said once.
std::optional<bool> read_start_location_preference(AppState& state);
// Writes preferences.json; false when the write failed, which is said here.
bool save_start_location_preference(AppState& state, bool start_at_pc_location);

}  // namespace vl::ui
