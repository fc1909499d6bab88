#pragma once

// The records of the virtual drive and of a drive tour asked for, held by
// the application state.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/check_stamp.hpp"
#include "app/drive_state.hpp"
#include "common/point.hpp"
#include "services/payloads.hpp"

namespace vl::ui {

// The running drive with its traffic and its periodic requests: a drive
// starts and ends by one assignment of the whole record.
struct DriveFeature {
  std::optional<explore::DriveState> car;
  std::optional<TrafficFlowSegment> traffic_flow;
  std::vector<TrafficIncident> traffic_incidents;
  std::optional<std::string> pending_speech;  // queued by a drive address check
  Point pending_speech_at;                    // where that check was made
  bool flow_pending = false;
  bool flow_failure_announced = false;
  bool incidents_pending = false;
  bool incidents_failure_announced = false;
  bool address_pending = false;
  CheckStamp last_flow_request;
  CheckStamp last_incidents_request;
  CheckStamp last_address_request;

  // A new drive: its car, with the traffic and the requests afresh.
  static DriveFeature starting(explore::DriveState car) {
    DriveFeature drive;
    drive.car = std::move(car);
    return drive;
  }
};

// A drive tour asked for and not yet answered, and the car's positions since
// it was asked for while a drive ran. It outlives the drive it was asked in.
struct DriveRequest {
  bool pending = false;
  std::vector<Point> track;
};

}  // namespace vl::ui
