#pragma once

// The periodic requests of a running drive: the traffic flow, the traffic
// incidents and the address where the car is, each sent again once the car
// has gone far enough or long enough since the last.

#include "app/check_stamp.hpp"

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

// Each sends its request from the car's position now and notes where and
// when; its pending flag holds while the worker has it.
void send_flow_request(AppState& state, ui::Instant now);
void send_incidents_request(AppState& state, ui::Instant now);
void send_drive_address_request(AppState& state, ui::Instant now);

// Every step: each kind not pending is sent again when its recheck is due.
void send_periodic_requests(AppState& state, ui::Instant now);

}  // namespace vl::explore
