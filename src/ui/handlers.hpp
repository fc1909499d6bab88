#pragma once

// The handlers the message loop and start-up call that belong to other parts
// of the user interface. Until each lands, pending_handlers.cpp holds an
// empty stand-in; the part that implements one removes its stand-in.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vl::ui {

struct AppState;

// Walk view and describing
void handle_walk_key(AppState& state, int key, bool shift);
void describe_location(AppState& state);
void request_place_info(AppState& state);
void face_heading(AppState& state);
void apply_turn_increment(AppState& state);

// Lists
void change_page(AppState& state, int delta, bool select_last);
void fill_list(AppState& state);
void preview_selected_row(AppState& state);  // the cue toward the selected row, when there is one
void activate_selection(AppState& state);
void show_categories(AppState& state);
void show_directional_places(AppState& state, bool ahead);
void show_all_pois(AppState& state);
// The selected row of the places list over all pages, none without one.
std::optional<std::size_t> selected_row_index(const AppState& state);
void show_saved_places(AppState& state);
void open_street_preview(AppState& state);

// Search, routes, drive
void open_search(AppState& state, bool destination);
void submit_search(AppState& state);
void open_route_screen(AppState& state);
void route_to_selection(AppState& state);
void start_drive_tour(AppState& state);

// Options, help, location, weather
void change_option(AppState& state, int delta);
void open_help(AppState& state);
void request_pc_location(AppState& state);
void request_weather(AppState& state, bool explicit_request);
// Writes preferences.json; a failure is ignored.
void save_start_location_preference(AppState& state, bool start_at_pc_location);

// Every 100 ms from the main window's timer.
void on_timer_tick(AppState& state, std::chrono::steady_clock::time_point now);

// Session and settings
void save_session(AppState& state);

// Start-up steps, in the order start-up calls them (startup.cpp).
void start_worker(AppState& state);
void restore_session(AppState& state);
// Reads the driving settings; in Google mode also looks for the key.
// Returns whether a Google key was found.
bool restore_driving_settings(AppState& state);
void open_audio_output(AppState& state);
// The Google-mode placeholder neighbourhood and its first request.
void start_google_mode(AppState& state);
// Tells the worker the map source (a failed send is ignored) and asks for
// the neighbourhood at the position through submit_request.
void request_source_neighborhood(AppState& state, bool google_mode);
void reset_walk_announcer(AppState& state);
bool map_needs_check(const AppState& state);
void project_route_progress(AppState& state);
// The stored start-location answer, none when preferences.json is missing
// or unusable.
std::optional<bool> read_start_location_preference(AppState& state);
void check_map_coverage_forced(AppState& state);

}  // namespace vl::ui
