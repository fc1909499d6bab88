#pragma once

// The periodic requests of a running drive: the traffic flow, the traffic
// incidents and the address where the car is, each sent again once the car
// has gone far enough or long enough since the last.

#include "app/check_stamp.hpp"

namespace vl::ui {
struct DriveFeature;
struct RequestsFeature;
struct WalkFeature;
}  // namespace vl::ui

namespace vl::explore {

using ui::DriveFeature;
using ui::RequestsFeature;
using ui::WalkFeature;

// Each sends its request from the car's position now (the walk's) and notes
// where and when; its pending flag holds while the worker has it.
void send_flow_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                       ui::Instant now);
void send_incidents_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                            ui::Instant now);
void send_drive_address_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                                ui::Instant now);

// Every step: each kind not pending is sent again when its recheck is due;
// the traffic kinds only with `live_traffic`.
void send_periodic_requests(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                            bool live_traffic, ui::Instant now);

}  // namespace vl::explore
