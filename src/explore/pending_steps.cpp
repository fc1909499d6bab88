// Stand-ins for the steps of route following and the virtual drive; each
// goes when its part lands.

#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "explore/tick.hpp"

namespace vl::explore {

void apply_drive_traffic_flow(AppState&, reply::TrafficFlow, Instant) {}
void apply_drive_traffic_incidents(AppState&, reply::TrafficIncidents, Instant) {}
void apply_drive_address(AppState&, reply::DriveAddress, Instant) {}
void publish_drive_cabin_sound(AppState&) {}
void run_drive_speech_stages(AppState&, Instant) {}

}  // namespace vl::explore
