/*
 * Turns the walk's position into worker requests and records in DriveFeature when and where each
 * went out. The step function tests each kind on its own, pending flag first, then the stamp of
 * its last request, and hands due ones to the matching send function. Those functions can also be
 * called directly and then skip both tests. Nothing here lowers a pending flag once a reply is in,
 * so a kind stays silent until other code does that.
 */
#include "explore/drive_requests.hpp"

#include <chrono>
#include <utility>

#include "app/drive_feature.hpp"
#include "app/requests_feature.hpp"
#include "app/walk_feature.hpp"
#include "map/geodesy.hpp"
#include "worker/messages.hpp"

namespace vl::explore {

namespace {

using namespace std::chrono_literals;

// Periodic requests: again after this distance or this time.
struct Recheck {
  // Whichever limit is reached first makes the request due: a car standing still asks for the flow
  // again after 120 s, one at 90 km/h after 1500 m, which takes 60 s.
  double distance_m;
  std::chrono::seconds time;
};
constexpr Recheck kFlowRecheck{1500.0, 120s};
constexpr Recheck kIncidentsRecheck{5000.0, 300s};
constexpr Recheck kDriveAddressRecheck{1000.0, 75s};

// False without a channel or when the channel refuses the message. The callers store the result as
// the pending flag, so a failed send does not block its kind. The stamp is set all the same, so
// the next periodic try waits for the full recheck.
bool send(const RequestsFeature& requests, WorkerRequest request) {
  return requests.tx && !requests.tx->send(std::move(request));
}

bool recheck_due(const ui::CheckStamp& last, double lat, double lon, Instant now, Recheck rule) {
  // Never asked before: due at once, and the stored position is not read.
  if (!last.at) return true;
  return haversine_m(last.lat, last.lon, lat, lon) >= rule.distance_m || now - *last.at >= rule.time;
}

}  // namespace

void send_flow_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                       Instant now) {
  drive.last_flow_request = {walk.lat, walk.lon, now};
  drive.flow_pending = send(requests, request::FetchTrafficFlow{Point{walk.lat, walk.lon}, walk.heading,
                                                                requests.drive_generation});
}

void send_incidents_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                            Instant now) {
  drive.last_incidents_request = {walk.lat, walk.lon, now};
  drive.incidents_pending =
      send(requests, request::FetchTrafficIncidents{Point{walk.lat, walk.lon}, requests.drive_generation});
}

void send_drive_address_request(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                                Instant now) {
  drive.last_address_request = {walk.lat, walk.lon, now};
  drive.address_pending =
      send(requests, request::LookUpDriveAddress{Point{walk.lat, walk.lon}, requests.drive_generation});
}

void send_periodic_requests(DriveFeature& drive, const WalkFeature& walk, const RequestsFeature& requests,
                            bool live_traffic, Instant now) {
  if (live_traffic && !drive.flow_pending &&
      recheck_due(drive.last_flow_request, walk.lat, walk.lon, now, kFlowRecheck)) {
    send_flow_request(drive, walk, requests, now);
  }
  if (live_traffic && !drive.incidents_pending &&
      recheck_due(drive.last_incidents_request, walk.lat, walk.lon, now, kIncidentsRecheck)) {
    send_incidents_request(drive, walk, requests, now);
  }
  if (!drive.address_pending &&
      recheck_due(drive.last_address_request, walk.lat, walk.lon, now, kDriveAddressRecheck)) {
    send_drive_address_request(drive, walk, requests, now);
  }
}

}  // namespace vl::explore
