#pragma once

// The virtual drive: starting it from a driving route, the step of every
// 100 ms tick that moves the simulated car along the route, and its end.

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/drive_state.hpp"
#include "navigation/route.hpp"

namespace vl {
class AreaIndex;
struct FallbackSpeeds;
}  // namespace vl

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

// How far the route's first point may lie from the position.
inline constexpr double kDriveStartLimitM = 100.0;
inline constexpr double kGoogleDriveStartLimitM = 500.0;
// A drive asked for during a drive goes on only with the car this near the new route.
inline constexpr double kDriveJoinLimitM = 25.0;
// Maneuvers this close to the start are never spoken as instructions.
inline constexpr double kFirstInstructionM = 10.0;

// The car model.
inline constexpr double kLongestStepS = 0.5;
inline constexpr double kMassKg = 1520.0;
inline constexpr double kRollingResistanceN = 164.0232;
inline constexpr double kAirDragN = 0.384;  // per (m/s)^2
inline constexpr double kMotorPowerW = 72000.0;
inline constexpr double kLargestMotorForceN = 5927.540126582278;
inline constexpr double kLargestAcceleration = 3.0;
inline constexpr double kSmallestDriverAcceleration = 0.55;
inline constexpr double kSpeedHysteresisKmh = 0.3;
inline constexpr double kCoastingBandKmh = 9.0;
inline constexpr double kStandingKmh = 0.1;
// A new road speed replaces the target only when it differs this much.
inline constexpr double kTargetChangeKmh = 5.0;
// Corners: the walk ends beyond 900 m ahead and starts 15 m behind; the car
// reaches the corner speed 12 m before the maneuver.
inline constexpr double kCornerLookAheadM = 900.0;
inline constexpr double kCornerLookBehindM = 15.0;
inline constexpr double kCornerLeadM = 12.0;
// Signals: at most 12 m off the route, more than 8 m ahead; the car stops
// 5 m before the crossing and slows from 6 m before the stop.
inline constexpr double kSignalOffRouteM = 12.0;
inline constexpr double kSignalMinAheadM = 8.0;
inline constexpr double kSignalStopBeforeM = 5.0;
inline constexpr double kSignalApproachM = 6.0;
inline constexpr double kSignalArrivalM = 0.5;

inline constexpr std::string_view kSignalWaiting = "Waiting at a mapped signalized crossing.";
inline constexpr std::string_view kSignalClear = "Traffic is clear. Continuing.";

// The fixed variation of a corner's speed by its maneuver index,
// 0.94 .. 1.06.
double corner_variation(std::size_t maneuver_index);

// The corner speed of maneuver `i` (at least 1), km/h: 0 for the arrival,
// none when the maneuver is no corner.
std::optional<double> corner_speed(const Route& route, std::size_t i, double corner_factor);

// The lowest speed the corners ahead of a car `along_m` along the route allow
// (infinity when none does), and whether an arrival among them holds a
// standing car where it is.
struct CornerLimit {
  double kmh = std::numeric_limits<double>::infinity();
  bool arrival_holds = false;
};
CornerLimit corner_limit(const DriveState& drive, double along_m);

// Whether the turn at `at_m` waits for the car to move off: a signal stop
// lies at or before it, or the car still stands where a wait ended. The turn
// is spoken as the car moves off, not while it waits.
bool turn_waits_for_signal(const DriveState& drive, double at_m);

// The acceleration the motor allows at a speed, m/s2, at least 0.
double motor_acceleration(double speed_kmh);

// The road speed of Google mode: the speed of the last cruise pair that
// starts at or before `along_m`, or the suburban fallback.
double cruise_speed(const Route& route, double along_m, const FallbackSpeeds& fallback);

// The nearest mapped signal ahead that is not in `used`: within 12 m of the
// route and more than 8 m ahead of `travelled_m`, looked for over the
// `look_ahead_m` of route from there; its along-route metres and its key.
struct SignalAhead {
  double along_m = 0.0;
  std::string key;  // "{lat:.6},{lon:.6}"
};
std::optional<SignalAhead> next_signal_ahead(std::span<const Point> crossings, const Route& route,
                                             double travelled_m, double look_ahead_m,
                                             const std::unordered_set<std::string>& used);

// The index of the loaded map for the drive's scans; built when the drive
// starts and again whenever the map is another one.
const AreaIndex& drive_area_index(AppState& state);

// An option changed on the options screen reaches the running drive at once:
// a signal wait switched off or shortened, live traffic switched off (its cap
// and reports dropped, said when a cap held the car), the fallback speeds.
void apply_settings_to_drive(AppState& state);

// The end of the route: the drive is dropped, the session saved and the
// completion spoken, with the gap to the place when it exceeds 50 m.
void finish_drive(AppState& state);

// Step 8 of the drive step: the cabin-sound parameters of the car as it is
// now, before it moves on.
void publish_drive_cabin_sound(AppState& state);

// Step 15 of the drive step: the instructions, streets, addresses, traffic
// reports and places, at most one a tick, after the car has moved.
// A driving route arrived for the drive tour: the drive starts along it;
// during a drive, from where the car is on it.
void begin_drive(AppState& state, Route route, Instant now);
// One step of the drive, from the tick while the drive runs.
void run_drive_step(AppState& state, Instant now);

}  // namespace vl::explore

namespace vl::ui {

// The Drive tour button: asks for a driving route to the selected destination.
void start_drive_tour(AppState& state);

}  // namespace vl::ui
