#include "explore/drive_requests.hpp"

#include <chrono>
#include <utility>

#include "app/app_state.hpp"
#include "map/geodesy.hpp"
#include "worker/messages.hpp"

namespace vl::explore {

namespace {

using namespace std::chrono_literals;

// Periodic requests: again after this distance or this time.
struct Recheck {
  double distance_m;
  std::chrono::seconds time;
};
constexpr Recheck kFlowRecheck{1500.0, 120s};
constexpr Recheck kIncidentsRecheck{5000.0, 300s};
constexpr Recheck kDriveAddressRecheck{1000.0, 75s};

bool send(AppState& state, WorkerRequest request) {
  return state.requests.tx && !state.requests.tx->send(std::move(request));
}

bool recheck_due(const ui::CheckStamp& last, double lat, double lon, Instant now, Recheck rule) {
  if (!last.at) return true;
  return haversine_m(last.lat, last.lon, lat, lon) >= rule.distance_m || now - *last.at >= rule.time;
}

}  // namespace

void send_flow_request(AppState& state, Instant now) {
  state.drive.last_flow_request = {state.walk.lat, state.walk.lon, now};
  state.drive.flow_pending =
      send(state, request::FetchTrafficFlow{Point{state.walk.lat, state.walk.lon}, state.walk.heading,
                                            state.requests.drive_generation});
}

void send_incidents_request(AppState& state, Instant now) {
  state.drive.last_incidents_request = {state.walk.lat, state.walk.lon, now};
  state.drive.incidents_pending = send(
      state,
      request::FetchTrafficIncidents{Point{state.walk.lat, state.walk.lon}, state.requests.drive_generation});
}

void send_drive_address_request(AppState& state, Instant now) {
  state.drive.last_address_request = {state.walk.lat, state.walk.lon, now};
  state.drive.address_pending = send(state, request::LookUpDriveAddress{Point{state.walk.lat, state.walk.lon},
                                                                        state.requests.drive_generation});
}

void send_periodic_requests(AppState& state, Instant now) {
  if (state.driving.live_traffic && !state.drive.flow_pending &&
      recheck_due(state.drive.last_flow_request, state.walk.lat, state.walk.lon, now, kFlowRecheck)) {
    send_flow_request(state, now);
  }
  if (state.driving.live_traffic && !state.drive.incidents_pending &&
      recheck_due(state.drive.last_incidents_request, state.walk.lat, state.walk.lon, now,
                  kIncidentsRecheck)) {
    send_incidents_request(state, now);
  }
  if (!state.drive.address_pending && recheck_due(state.drive.last_address_request, state.walk.lat,
                                                  state.walk.lon, now, kDriveAddressRecheck)) {
    send_drive_address_request(state, now);
  }
}

}  // namespace vl::explore
