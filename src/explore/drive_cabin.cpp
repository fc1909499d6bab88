// The car and its surroundings as the cabin sound hears them, published by
// every drive step once the new speed is known, before the car moves on.

#include "explore/drive_cabin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/app_state.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/portable_math.hpp"
#include "explore/drive.hpp"
#include "explore/drive_roads.hpp"
#include "map/geodesy.hpp"
#include "navigation/following.hpp"

namespace vl::explore {

namespace {

// How busy a drivable road of this class is.
double class_weight(std::string_view highway) {
  if (highway == "motorway" || highway == "trunk") return 0.08;
  if (highway == "tertiary" || highway == "service") return 0.4;
  if (highway == "residential" || highway == "living_street") return 0.55;
  // Primary and secondary roads end here, as does any class not named above.
  return 0.25;
}

}  // namespace

double cabin_road_roughness(const Area& area, double lat, double lon, const AreaIndex* index) {
  // Counted up to 45: more make it no smoother.
  const int far =
      count_surrounding_places(area, index, lat, lon, kRoughnessPlacesM, true, kRoughnessFullPlaces);
  // 1 in empty country, 0 with 45 places or more around.
  const double open_base = std::clamp(1.0 - far / static_cast<double>(kRoughnessFullPlaces), 0.0, 1.0);
  // The exponent 1.5 makes roughness fall quickly as places appear. With 27 places open_base is
  // 0.4 and open about 0.25, so a class factor of 1 gives about 0.30.
  const double open = open_base * std::sqrt(open_base);
  return std::clamp(road_class_factor(area, lat, lon, index) * (0.12 + 0.72 * open), 0.08, 1.0);
}

double cabin_traffic_density(const Area& area, const std::optional<TrafficFlowSegment>& flow, double lat,
                             double lon, const AreaIndex* index) {
  const int near = count_surrounding_places(area, index, lat, lon, kTrafficPlacesM, false, kTrafficPlaceCap);
  // The nearest drivable road within 30 m; the earlier one keeps a tie.
  double weight = 0.0;
  double best = std::numeric_limits<double>::infinity();
  const Point here{lat, lon};
  for (const Road* road : roads_to_scan(area, index, lat, lon, kTrafficRoadM)) {
    // A road needs two points to form a line, and footpaths and the like must not set the traffic
    // weight.
    if (road->points.size() < 2 || !is_drivable_highway(road->highway)) continue;
    const double d = distance_to_polyline_m(road->points, here);
    if (d <= kTrafficRoadM && d < best) {
      best = d;
      weight = class_weight(road->highway);
    }
  }
  double slow = 0.0;
  // Uncertain flow data and closed roads add nothing. At 20 km/h where 50 is free, jam is 0.6;
  // with confidence 0.8 slow becomes about 0.19. The divisor is at least 1, so a free-flow speed
  // of 0 cannot divide by zero.
  if (flow && flow->confidence >= 0.4 && !flow->road_closure) {
    const double jam =
        std::clamp(1.0 - flow->current_speed_kmh / std::max(flow->free_flow_speed_kmh, 1.0), 0.0, 1.0);
    slow = flow->confidence * pmath::pow(jam, 0.7) * 0.34;
  }
  // The stronger of the two signs counts, not their sum: 5 places give 0.25, but a residential
  // road gives 0.55, so the density before slow is about 0.40.
  const double busy = std::min(1.0, std::max(std::min(1.0, near / 20.0), weight));
  return std::clamp(0.08 + 0.58 * busy + slow, 0.08, 0.95);
}

std::int8_t cabin_indicator(const Route& route, double travelled_m, double speed_kmh) {
  const std::vector<Maneuver>& maneuvers = route.maneuvers;
  // A turn is the change of bearing from the maneuver before, so one maneuver alone shows none.
  if (maneuvers.size() < 2) return 0;
  // About five seconds of driving ahead, and the turn just passed.
  const double ahead = std::min(140.0, std::max(35.0, 5.0 * speed_kmh / 3.6));
  // The first fitting maneuver in route order decides. At 50 km/h the window reaches about 69 m
  // ahead; it never shrinks below 35 m or grows beyond 140 m.
  for (std::size_t i = 1; i < maneuvers.size(); ++i) {
    const double d = maneuvers[i].at - travelled_m;
    if (d < -5.0 || d > ahead) continue;
    if (maneuvers[i].text.starts_with("Arrive")) continue;
    const double turn = signed_angle(maneuvers[i].bearing - maneuvers[i - 1].bearing);
    // Slight bends and near reversals give no signal; exactly 30 and 160 degrees still do.
    if (std::fabs(turn) < 30.0 || std::fabs(turn) > 160.0) continue;
    return turn < 0.0 ? -1 : 1;
  }
  return 0;
}

// Needs a running drive, as the car is read without a check once the sound is enabled.
void publish_drive_cabin_sound(AppState& state) {
  if (!state.settings.ev_audio || state.speech.muted) {
    // This branch is reached on every step while the sound is off, so the stop is sent only if the
    // cabin is still playing.
    if (state.audio->cabin_playing()) state.audio->stop_cabin();
    return;
  }
  const DriveState& drive = *state.drive.car;
  audio::CabinAudioParams p;
  p.speed_kmh = static_cast<float>(drive.speed_kmh);
  p.acceleration = static_cast<float>(drive.acceleration);
  p.texture_level = static_cast<float>(drive.road_texture);
  const AreaIndex& index = drive_area_index(state);
  p.road_roughness =
      static_cast<float>(cabin_road_roughness(state.area, state.walk.lat, state.walk.lon, &index));
  p.volume = static_cast<float>(state.settings.ev_volume / 100.0);
  if (state.weather.report) {
    p.wind_speed = static_cast<float>(state.weather.report->wind_speed_kmh);
    // Wind is given relative to the route's bearing at the car, not to walk.heading. The
    // difference is not wrapped: 10 minus 350 is passed as -340.
    p.wind_direction = static_cast<float>(state.weather.report->wind_direction_deg -
                                          point_at_distance(drive.route, drive.travelled_m).bearing);
    p.precipitation_mm = static_cast<float>(state.weather.report->precipitation_mm);
  }
  p.traffic_density = static_cast<float>(
      cabin_traffic_density(state.area, state.drive.traffic_flow, state.walk.lat, state.walk.lon, &index));
  p.indicator = cabin_indicator(drive.route, drive.travelled_m, drive.speed_kmh);
  p.audible = 1;
  state.audio->update_cabin_audio(p);
}

}  // namespace vl::explore
