#pragma once

// Runs what the key routing and the command table decide.

#include "shell/key_routing.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::string_view kOptionsIntro =
    "Map and driving options. Choose a setting, then press Enter or Right to increase it, or Left to "
    "decrease "
    "it. Escape returns to Explore.";
inline constexpr std::string_view kGoogleFixTheMap =
    "To suggest a correction, open Google Maps and choose Edit the map.";
inline constexpr std::string_view kStartAtPcLocationOn =
    "From now on Vanterlook starts at this PC's location; Ctrl+Shift+L turns that off.";
inline constexpr std::string_view kStartAtPcLocationOff =
    "Start at PC location is off. Your virtual position will be restored next time.";

// Returns false when the key goes on to dialog navigation.
bool run_action(AppState& state, const Action& action);

// A key press of the message loop: reads the focus and the focused list,
// routes and runs. False when the key goes on to dialog navigation.
bool handle_key_down(AppState& state, const KeyEvent& key);

// A re-posted control notification.
void handle_command(AppState& state, int control_id, int notification);

}  // namespace vl::ui
