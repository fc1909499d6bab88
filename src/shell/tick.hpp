#pragma once

// The 100 ms heartbeat: the drive step, the listener, the worker's replies
// (each applied only while it still fits the state, by the feature it
// belongs to) and the map check.

#include <chrono>
#include <optional>

#include "app/walk_state.hpp"
#include "worker/messages.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

void apply_reply(AppState& state, WorkerReply reply, Instant now);

// Whether a new weather report differs enough from the stored one to speak.
bool weather_changed(const std::optional<WeatherReport>& stored, const WeatherReport& report);

}  // namespace vl::explore

namespace vl::ui {

// Every 100 ms from the main window's timer.
void on_timer_tick(AppState& state, std::chrono::steady_clock::time_point now);

}  // namespace vl::ui
