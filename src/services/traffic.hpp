#pragma once

// Live traffic around the simulated car from the TomTom services: the flow
// on the road segment at a point and the incidents in a box of about 10 km
// around it. Nothing is cached. The user's key is loaded afresh for every
// request and goes only into the flow request's `key` parameter or the
// incident request's header; no failure text ever carries it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"
#include "services/payloads.hpp"

namespace vl {

inline constexpr char kTomTomKeyVariable[] = "VANTERLOOK_TOMTOM_KEY";
inline constexpr char kTomTomKeyFile[] = "tomtom_key.txt";
inline constexpr char kTomTomKeyMissingText[] = "TomTom traffic key is not configured";

inline constexpr char kTrafficFlowUrlVariable[] = "VANTERLOOK_TOMTOM_FLOW_URL";
inline constexpr char kTrafficIncidentsUrlVariable[] = "VANTERLOOK_TOMTOM_INCIDENTS_URL";
inline constexpr char kDefaultTrafficFlowUrl[] =
    "https://api.tomtom.com/traffic/services/4/flowSegmentData/absolute/18/json";
inline constexpr char kDefaultTrafficIncidentsUrl[] =
    "https://api.tomtom.com/maps/orbis/traffic/incidents/details";

inline constexpr std::chrono::milliseconds kTrafficFlowTimeout{12'000};
inline constexpr std::chrono::milliseconds kTrafficIncidentsTimeout{15'000};

// Half the side of the incident box in degrees of latitude: 5 km at 111 km
// per degree.
inline constexpr double kIncidentBoxHalfDeg = 5.0 / 111.0;

inline constexpr char kIncidentAttributes[] =
    "incidents(geometry(type,coordinates),properties(id,iconCategory,events(description),delayInSeconds))";

// VANTERLOOK_TOMTOM_KEY, else tomtom_key.txt beside the executable, else
// tomtom_key.txt in the data folder. The first source that counts decides,
// trimmed; a blank one is the missing-key text without trying the next.
Result<std::string> load_tomtom_key();

// The same rule over given sources: the variable's value (none when unset
// or not Unicode), the executable's folder (none when unknown) and the data
// folder.
Result<std::string> tomtom_key_from(const std::optional<std::string>& variable,
                                    const std::optional<std::filesystem::path>& executable_folder,
                                    const std::filesystem::path& data_folder);

// The endpoints, read again at every request: the variable unchanged when it
// is set (even empty), else the built-in default.
std::string traffic_flow_url();
std::string traffic_incidents_url();

// "48.100000,-1.500000": latitude, longitude.
std::string flow_point_text(const Point& point);
// "west,south,east,north" with six decimals, the box 5 km either side of the
// point (the east-west half widened by the latitude, at most tenfold).
std::string incident_box_text(const Point& point);

// The flow on the segment at `point`, after the shared pacing step (none
// when the key is missing). Worker thread only; the context must hold a client.
Result<TrafficFlowSegment> fetch_traffic_flow(WorkerContext& context, const Point& point);
// The incidents in the box around `point`, likewise.
Result<std::vector<TrafficIncident>> fetch_traffic_incidents(WorkerContext& context, const Point& point);

// The readers of a reply body once the status was 200..299.
Result<TrafficFlowSegment> read_traffic_flow_reply(std::string_view body);
Result<std::vector<TrafficIncident>> read_traffic_incidents_reply(std::string_view body);

// The valid positions of a flow segment's coordinate list, in order; every
// element that is not an object with a valid latitude and longitude is skipped.
std::vector<Point> read_flow_coordinates(const json::Array& coordinates);

}  // namespace vl
