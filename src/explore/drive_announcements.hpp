#pragma once

// What the drive says on the way, and the replies of its own requests: the
// traffic on the road and ahead, and the address passed.

#include "app/walk_state.hpp"
#include "worker/messages.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

// At most one announcement a step, in the order of the stages.
void run_drive_speech_stages(AppState& state, Instant now);
void apply_drive_traffic_flow(AppState& state, reply::TrafficFlow reply, Instant now);
void apply_drive_traffic_incidents(AppState& state, reply::TrafficIncidents reply, Instant now);
void apply_drive_address(AppState& state, reply::DriveAddress reply, Instant now);

}  // namespace vl::explore
