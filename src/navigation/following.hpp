#pragma once

// The walking route being followed and the geometry and wording that work
// on a built Route: where a position falls on it, the pose at a distance
// along it, one F step, and the spoken instruction texts. All pure: they
// change no record, read no file and send nothing.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "navigation/route.hpp"

namespace vl {

struct ActiveRoute {
  Route route;
  // (maneuver index, advance notice) pairs already spoken; advance false is
  // the notice given at the maneuver.
  std::set<std::pair<std::uint64_t, bool>> announced_maneuvers;
  double progress_m = 0.0;  // along the route at the last position on it; the next hint
  bool off_route = false;
  bool arrived = false;         // the arrival was spoken; the walker has not gone back along the route
  bool joined = false;          // the walker has been on the route since it was accepted
  bool at_destination = false;  // since the arrival, the walker has stayed near the destination
  // The guidance toward the route's start (before it is joined) or the
  // destination (after the arrival) last said: its clock hour and whether
  // the walker was within 30 m of the point then.
  std::optional<std::pair<unsigned, bool>> guidance_said;
  // "Arrived at" the destination itself was said: from then on a move says
  // it only once more, the first time the walker is beyond 30 m of it
  // (destination_left_said).
  bool destination_reached = false;
  bool destination_left_said = false;

  friend bool operator==(const ActiveRoute&, const ActiveRoute&) = default;
};

struct RoutePose {
  double lat = 0.0;
  double lon = 0.0;
  double bearing = 0.0;  // of the segment holding the pose, 0 <= bearing < 360, never -0
  double along_m = 0.0;  // where on the route the pose lies, 0..length
};

struct RouteProjection {
  double along_m = 0.0;
  double off_route_m = 0.0;  // +inf when no segment could be used
};

// Off the route farther than this, F brings the walker back instead of on.
inline constexpr double kFollowStrayM = 3.0;

ActiveRoute new_active_route(Route route);

// The least off + min(0.002 * |along - hint_m|, 5) over the segments; the
// earlier segment keeps a tie, except that of two scores within a
// micrometre, one ahead of the hint and one behind it, the one ahead wins
// (one step past a U-turn stays past it). A NaN never wins. The off
// returned is the plain distance. Fewer than two points: along 0, off +inf.
RouteProjection project_onto_route(const Route& route, double lat, double lon, double hint_m);

// The nearest of the segments overlapping [from_m, from_m + length_m] (both
// ends inclusive), without hint. No segment there: along from_m, off +inf.
// The along may lie a little outside the window; callers check it.
RouteProjection project_in_window(const Route& route, double lat, double lon, double from_m, double length_m);

// The pose `distance_m` along the route, clamped to 0..length. At a point's
// own distance the segment leaving it is used, never one of zero length.
RoutePose point_at_distance(const Route& route, double distance_m);

// One F step of `step_m`: stops on the next maneuver more than 0.5 m ahead
// facing into it, and brings a walker more than 3 m off back to the route.
// The move's update takes the pose's `along_m` as its hint: where the route
// turns back on itself, the walker stands on both passes.
RoutePose follow_route_step(const ActiveRoute& active, double lat, double lon, double step_m);

// Whether maneuver `i` only repeats the one before it: the step that leaves
// a roundabout (or rotary) right after the step that entered it, which
// already told the exit. It is heard with the entry, never on its own. The
// kinds decide, whatever the words: an exit step after anything else (a
// start inside the roundabout) is heard, and so is a second entry.
bool repeats_previous_maneuver(std::span<const Maneuver> maneuvers, std::size_t i);

// The maneuvers heard with maneuver `first` by a walker `along_m` along the
// route: it and every later one up to 5 m past it (past the walker, when it
// lies behind), in route order, repeats left out.
std::vector<std::size_t> maneuvers_at_spot(std::span<const Maneuver> maneuvers, std::size_t first,
                                           double along_m);

// Their texts as one instruction: "A, then b, then c".
std::string spot_instruction(std::span<const Maneuver> maneuvers, std::span<const std::size_t> spot);

// The T text: "Now: ...", "In N metres: ...", the way to the endpoint, or
// the arrival text once arrived. Every maneuver at the spot is in it.
std::string next_instruction(const ActiveRoute& active);
// The same for a position `along_m` along the route, arrival left aside: the
// drive's T.
std::string next_instruction(const Route& route, double along_m);

// Whether the route's last point lies within 15 m of the destination: the
// route's end is the arrival at the place itself.
bool route_ends_at_destination(const Route& route);
// "Arrived at {}." or, when the route does not end at the destination, the
// text that says the final approach is not routed.
std::string arrival_text(const Route& route);

// Shift+T: the route and its gap to the destination, then one line per
// maneuver, joined by CR LF. A driving route's first line names it so.
std::string route_summary(const Route& route, bool driving = false);
// The drive's Shift+T: the driving summary's first line with the metres left
// from `along_m`, then only the maneuvers not yet passed.
std::string route_summary_ahead(const Route& route, double along_m);

}  // namespace vl
