#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vl::ui {

struct AppState;

inline constexpr std::string_view kWindowTitle = "Vanterlook — virtual exploration";
inline constexpr std::string_view kWindowFailure = "Could not create Vanterlook window.";
inline constexpr std::string_view kGoogleKeyMissing =
    "Google Maps key is missing; using OpenStreetMap. Add google_key.txt and select Google Maps in options.";
inline constexpr std::string_view kStartLocationQuestion =
    "Start future Vanterlook sessions at this PC's Windows location? Choose Yes to request location "
    "permission "
    "and load its map now. Choose No to keep your saved virtual position. You can change this later with "
    "Ctrl+L "
    "or Ctrl+Shift+L.";
inline constexpr std::string_view kStartLocationCaption = "Vanterlook starting location";

inline constexpr std::string_view kAlreadyRunning =
    "Vanterlook is already running with this data folder, so its window is brought to the front.";

inline constexpr std::string_view kCoverageLoading = "Map coverage is loading for your saved position.";

// The last sentence of the welcome: the street and the heading's compass
// word where the map covers the position, else that coverage is loading.
std::string welcome_location_text(const AppState& state);

std::string welcome_text(std::string_view area_name, std::string_view nvda_status,
                         std::string_view location_text);

// Before anything else, with no window yet: true when another copy of the
// program holds the data folder. Its window is then brought to the front,
// `say` is given kAlreadyRunning, and the caller ends without reading or
// writing anything there. Otherwise this process holds the folder until it
// ends.
bool hand_over_to_running_copy(const std::function<void(std::string_view)>& say);

// Start-up once the window and its controls exist, up to the message loop:
// the worker, the saved session and settings, the first screen, the
// greeting and the start-location question. The caller has put the window
// and the shell into `state`; `load_speech` sets `nvda` and `nvda_status`
// at its place in the order.
void start_up(AppState& state, const std::function<void(AppState&)>& load_speech);

// Leaving: the session is saved.
void shut_down(AppState& state);

}  // namespace vl::ui
