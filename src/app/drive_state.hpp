#pragma once

// The running virtual drive and the driver's style. Plain values held by the
// application state, user-interface thread only.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "navigation/route.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::explore {

using Instant = std::chrono::steady_clock::time_point;

// Seven factors sampled once per drive. A brisk driver accelerates and
// brakes harder, takes corners faster, keeps closer to the road speed and
// moves off sooner.
struct DrivingStyle {
  double accel = 0.0;           // preferred acceleration, m/s2
  double brake = 0.0;           // braking deceleration, m/s2
  double jerk = 0.0;            // largest change of acceleration, m/s3
  double corner_factor = 0.0;   // multiplier of corner speeds
  double pace = 0.0;            // share of the road speed aimed for
  double decision_delay = 0.0;  // seconds a standing car waits before moving off
  double coast_decel = 0.0;     // gentle deceleration, m/s2

  friend bool operator==(const DrivingStyle&, const DrivingStyle&) = default;
};

// One step of splitmix64: advances the state and gives the next output.
std::uint64_t splitmix64_next(std::uint64_t& state);

// The first seven outputs from `seed`, each as its top 53 bits times 2^-53.
std::array<double, 7> style_uniforms(std::uint64_t seed);

// The style of a drive whose generator starts from `seed`.
DrivingStyle sample_driving_style(std::uint64_t seed);

// The wall clock that seeds the style; tests put a fixed one in its place.
class WallClock {
 public:
  virtual ~WallClock() = default;
  // Nanoseconds since 1970-01-01 modulo 2^64; 0 before then.
  virtual std::uint64_t nanoseconds_since_epoch() = 0;
};

// The system's clock; shared, stateless.
WallClock& system_wall_clock();

// A wait at a mapped signal: approaching until the car reaches the stop
// point, then standing until the wait has run out.
struct SignalStop {
  double stop_at_m = 0.0;  // metres along the route where the car stops
  double wait_remaining_s = 0.0;
  bool waiting = false;
};

struct DriveState {
  std::optional<double> traffic_speed_cap;  // km/h while live traffic is slow
  Route route;
  std::optional<std::string> last_street_key;  // the last street or corner seen
  Instant tick_clock{};                        // the last drive step

  Instant last_poi_at{};
  Instant last_description_at{};
  Instant last_speed_limit_at{};
  Instant last_road_sample_at{};
  Instant last_incident_at{};
  Instant last_street_at{};
  Instant last_on_street_at{};
  Instant last_route_speech_at{};

  std::optional<SignalStop> signal_stop;

  std::unordered_set<std::string> announced_places;     // "{name}:{lat:.5}:{lon:.5}"
  std::unordered_set<std::string> used_signals;         // "{lat:.6},{lon:.6}"
  std::unordered_set<std::string> announced_incidents;  // incident ids

  double travelled_m = 0.0;                  // metres along the route
  double target_speed_kmh = 0.0;             // the road speed in force
  std::optional<double> unspoken_limit_kmh;  // a mapped limit met within the spacing
  double speed_kmh = 0.0;                    // the car's speed
  double acceleration = 0.0;                 // m/s2 achieved in the last step

  DrivingStyle style;

  double start_delay_remaining = 0.0;  // seconds before a standing car moves off
  double road_texture = 1.0;           // road factor sampled once a second
  std::size_t next_instruction_index = 0;
  double travelled_at_last_speech = 0.0;
  bool paused = false;
  bool target_is_mapped = false;  // the target speed came from a mapped limit
  bool advance_given = false;     // the advance notice of the next instruction was spoken

  // The loaded map's index for the scans of every step, built again when the
  // map changes.
  std::shared_ptr<const AreaIndex> area_index;
};

}  // namespace vl::explore
