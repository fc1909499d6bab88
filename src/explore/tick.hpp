#pragma once

// The 100 ms heartbeat: the drive step, the listener, the worker's replies
// (each applied only while it still fits the state) and the map check.

#include <string>
#include <vector>

#include "explore/walk_state.hpp"
#include "worker/messages.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

void apply_reply(AppState& state, WorkerReply reply, Instant now);

// Whether a new weather report differs enough from the stored one to speak.
bool weather_changed(const std::optional<WeatherReport>& stored, const WeatherReport& report);

// The steps that belong to route following and the virtual drive. Until
// those land, each is a stand-in in pending_steps.cpp that does nothing.
void run_drive_step(AppState& state, Instant now);
void accept_walking_route(AppState& state, Route route);
void drop_walking_route(AppState& state);
void begin_drive(AppState& state, Route route, Instant now);
void apply_drive_traffic_flow(AppState& state, reply::TrafficFlow reply, Instant now);
void apply_drive_traffic_incidents(AppState& state, reply::TrafficIncidents reply, Instant now);
void apply_drive_address(AppState& state, reply::DriveAddress reply, Instant now);

}  // namespace vl::explore
