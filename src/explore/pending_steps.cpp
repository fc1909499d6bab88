// Stand-ins for the steps of route following and the virtual drive; each
// goes when its part lands.

#include "explore/moving.hpp"
#include "explore/tick.hpp"

namespace vl::explore {

void run_drive_step(AppState&, Instant) {}
void begin_drive(AppState&, Route, Instant) {}
void apply_drive_traffic_flow(AppState&, reply::TrafficFlow, Instant) {}
void apply_drive_traffic_incidents(AppState&, reply::TrafficIncidents, Instant) {}
void apply_drive_address(AppState&, reply::DriveAddress, Instant) {}

}  // namespace vl::explore
