#pragma once

// What the virtual drive says on the way: the words and the choices behind
// each announcement (the instruction and its advance notice, the
// continuation, places beside the road, traffic reports ahead, the live
// traffic flow, the address passed). Pure functions; the speech stages and
// reply handlers that use them keep the timers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/point.hpp"
#include "map/records.hpp"
#include "navigation/route.hpp"
#include "services/payloads.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::explore {

using AnnouncedSet = std::unordered_set<std::string>;

// Instructions: the turn itself within 6 m (also once passed); an advance
// notice about 12 s ahead, 80 m to 500 m; never within 3 m of the route's end.
inline constexpr double kTurnNowM = 6.0;
inline constexpr double kInstructionEndMarginM = 3.0;
// The continuation: after 45 s without route speech, with at least 600 m to
// the next instruction and 400 m driven since the last route speech.
inline constexpr double kContinuationAheadM = 600.0;
inline constexpr double kContinuationDrivenM = 400.0;
// Incidents: at most 45 m off the route, at most 2 km ahead.
inline constexpr double kIncidentOffRouteM = 45.0;
inline constexpr double kIncidentAheadM = 2000.0;
inline constexpr std::uint64_t kDelaySpokenS = 60;
// Places: at most 75 m off the route, 75 m to 240 m ahead (about 7 s).
inline constexpr double kPlaceOffRouteM = 75.0;

// Live traffic is slow below 80 % of the free flow, with a confidence of at
// least 0.4; its cap is never below 5 km/h. A second slow report is spoken
// only when the speed fell by more than 15 km/h.
inline constexpr double kSlowShare = 0.8;
inline constexpr double kSlowConfidence = 0.4;
inline constexpr double kLowestTrafficCapKmh = 5.0;
inline constexpr double kSlowerAgainKmh = 15.0;

inline constexpr std::string_view kRoadClosureText =
    "TomTom reports a road closure on this segment. Virtual drive paused. Choose another route or turn off "
    "live traffic in Driving options.";
inline constexpr std::string_view kTrafficClearedText =
    "Live traffic has cleared. Returning to the mapped or estimated road speed.";
inline constexpr std::string_view kLiveTrafficOffText =
    "Live traffic off: back to the mapped or estimated road speed.";
inline constexpr std::string_view kFlowSourceLine =
    "Traffic source: TomTom Traffic Flow API. Speeds are current estimates for a nearby road segment.";
inline constexpr std::string_view kIncidentSourceLine =
    "Source: TomTom Traffic Incidents API. Reported road events may change or affect a nearby parallel road.";

// "{name}:{lat:.5}:{lon:.5}", the key of a place in the announced set.
std::string poi_key(const Place& place);

// False for a nameless place, a crossing or an address point, a place whose
// name is its kind (ignoring ASCII case), and one already announced.
bool should_announce_poi(const AnnouncedSet& announced, const Place& place);

// The place to announce next: among those that may be announced, at most
// 75 m off the route and ahead within min(240, max(75, 7 s at the speed))
// metres, the nearest along the route, then the nearest to it, then the
// first in the list.
std::optional<std::size_t> next_poi_ahead(std::span<const Place> places, const Route& route,
                                          double travelled_m, double speed_kmh,
                                          const AnnouncedSet& announced);

// The rest of a text that begins with "On ", else nothing.
std::optional<std::string_view> strip_on_prefix(std::string_view text);
std::string continue_on_text(std::string_view street);  // "Continue on {}"
std::string continue_along_route_text();                // "Continue along the route"
// "{lead} for about {km:.1} kilometres."
std::string continuation_text(std::string_view lead, double metres_ahead);

// " Reported delay about {} minutes." with the whole minutes rounded up.
std::string format_minutes(std::uint64_t seconds);

// The far end of the advance-notice window at a speed:
// min(500, max(80, 12 s at max(speed, 25 km/h))).
double advance_window_m(double speed_kmh);
// "Turn ..." becomes "Turning ...", "Continue ..." "Continuing ...", with
// the full stop: "Turning left onto Mill Lane."
std::string turn_now_text(std::string_view instruction);
// "In {d rounded to 10 m} metres, {instruction, first letter lowered}."
std::string advance_notice_text(double metres_ahead, std::string_view instruction);

// The incident of the list not yet announced that lies nearest ahead: one
// of its points at most 45 m off the route and 0 to 2000 m ahead; the
// earlier in the list on ties.
struct IncidentAhead {
  std::size_t index = 0;
  double along_m = 0.0;  // metres along the route
};
std::optional<IncidentAhead> nearest_incident_ahead(std::span<const TrafficIncident> incidents,
                                                    const Route& route, double travelled_m,
                                                    const AnnouncedSet& announced);
// "Traffic report about {km:.1} kilometres ahead: {description}.[ Reported
// delay about {} minutes.]" (the delay from 60 s on).
std::string incident_report_text(const TrafficIncident& incident, double metres_ahead);

// What a matching flow segment does to the drive, given the segment kept
// from the last reply.
struct FlowOutcome {
  bool closure = false;               // pause the drive
  std::optional<double> speed_cap;    // km/h while slow
  std::optional<std::string> speech;  // spoken, when anything
};
bool flow_is_slow(const TrafficFlowSegment& segment);
FlowOutcome flow_outcome(const std::optional<TrafficFlowSegment>& kept, const TrafficFlowSegment& segment);

// "Live traffic unavailable: {}. Continuing with mapped or estimated speed."
// and "Traffic incidents unavailable: {}. The virtual drive continues.",
// the failure bounded like every failure from outside.
std::string flow_failure_text(std::string_view failure);
std::string incidents_failure_text(std::string_view failure);

// The address passed, measured from the lookup's position: a mapped address
// point within 40 m, else the looked-up address point within 40 m (with
// house and street), else the street line while the area covers the
// position; then ", {city}" unless the lead holds it already; with a full
// stop. Nothing when there is no lead.
std::optional<std::string> drive_address_text(const Area& area, const Point& position,
                                              const AddressContext& address,
                                              const AreaIndex* index = nullptr);

}  // namespace vl::explore
