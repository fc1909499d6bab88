/*
 * Chooses what is worth saying during a drive and builds the sentences. Places and incidents go
 * through the same steps: project onto the route within a window ahead of the distance travelled,
 * drop what lies too far to the side, keep the nearest along the route. The set of announced keys
 * is only read here, so the caller has to add a key once its text is spoken, or the same choice
 * comes up again. Flow reports are judged against the segment kept before, which the caller also
 * holds.
 */
#include "explore/drive_speech.hpp"

#include <algorithm>

#include "common/ascii.hpp"
#include "common/counted.hpp"
#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/limit_box.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"

namespace vl::explore {

namespace {

// Both ends count, and a value that is not a number is never within.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// Puts a new first word in place of the first `dropped` characters, which the caller has already
// matched, so the cut stays inside the text.
std::string with_rest(std::string_view word, std::string_view text, std::size_t dropped) {
  std::string out(word);
  out += text.substr(dropped);
  return out;
}

}  // namespace

// Five decimals are about one metre of latitude, so two branches of the same name in different
// spots keep separate keys, while the same place listed twice at one spot is announced once.
std::string poi_key(const Place& place) {
  return place.name + ":" + format_fixed(place.point.lat, 5) + ":" + format_fixed(place.point.lon, 5);
}

bool should_announce_poi(const AnnouncedSet& announced, const Place& place) {
  if (place.name.empty() || place.kind == "crossing" || place.kind == "address") return false;
  if (ascii_iequals(place.name, place.kind)) return false;
  return !announced.contains(poi_key(place));
}

std::optional<std::size_t> next_poi_ahead(std::span<const Place> places, const Route& route,
                                          double travelled_m, double speed_kmh,
                                          const AnnouncedSet& announced) {
  // Seven seconds of travel between the two limits: 50 km/h gives about 97 m, anything below about
  // 39 km/h gives 75 m and anything above about 123 km/h gives 240 m.
  const double lookahead = std::min(240.0, std::max(75.0, 7.0 * speed_kmh / 3.6));
  // A place beside the route ahead lies no farther from the car than the
  // window and the 75 m beside it: the others are passed over unmeasured.
  const RoutePose car = point_at_distance(route, travelled_m);
  // The added 1 % and 1 m keep the rough box from cutting off a place that the exact test below
  // would accept. At 50 km/h the limit is about 175 m instead of 172 m.
  const LimitBox reach(Point{car.lat, car.lon}, (lookahead + kPlaceOffRouteM) * 1.01 + 1.0);
  std::optional<std::size_t> best;
  RouteProjection best_projection;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& place = places[i];
    if (reach.side(place.point) != 0) continue;
    RouteProjection p = project_in_window(route, place.point.lat, place.point.lon, travelled_m, lookahead);
    if (!within(p.along_m, travelled_m, travelled_m + lookahead) || !(p.off_route_m <= kPlaceOffRouteM))
      continue;
    // Its key is made only for a place within reach.
    if (!should_announce_poi(announced, place)) continue;
    // Strict comparisons keep the earlier place in the list when both distances are equal.
    const bool better = !best || p.along_m < best_projection.along_m ||
                        (p.along_m == best_projection.along_m && p.off_route_m < best_projection.off_route_m);
    if (better) {
      best = i;
      best_projection = p;
    }
  }
  return best;
}

std::optional<std::string_view> strip_on_prefix(std::string_view text) {
  if (!text.starts_with("On ")) return std::nullopt;
  return text.substr(3);
}

std::string continue_on_text(std::string_view street) { return "Continue on " + std::string(street); }

std::string continue_along_route_text() { return "Continue along the route"; }

std::string continuation_text(std::string_view lead, double metres_ahead) {
  return std::string(lead) + " for about " + format_fixed(metres_ahead / 1000.0, 1) + " kilometres.";
}

std::string format_minutes(std::uint64_t seconds) {
  // Rounds up from the remainder: 60 s is 1 minute, 61 s is 2. Adding 59 before dividing could
  // overflow for a huge value.
  const std::uint64_t minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
  return " Reported delay about " + counted(minutes, "minute", "minutes") + ".";
}

double advance_window_m(double speed_kmh) {
  // A slow or standing car is treated as doing 25 km/h, which gives about 83 m. At 60 km/h the
  // window is 200 m, and from 150 km/h on it stays at 500 m.
  return std::min(500.0, std::max(80.0, 12.0 * std::max(speed_kmh, 25.0) / 3.6));
}

std::string turn_now_text(std::string_view instruction) {
  std::string text;
  if (instruction.starts_with("Turn ")) {
    // The 5 here and the 9 below are the lengths of the matched words with their space. Other
    // instructions are spoken as they are.
    text = with_rest("Turning ", instruction, 5);
  } else if (instruction.starts_with("Continue ")) {
    text = with_rest("Continuing ", instruction, 9);
  } else {
    text = instruction;
  }
  return text + ".";
}

std::string advance_notice_text(double metres_ahead, std::string_view instruction) {
  // 154 m is spoken as 150 and 155 m as 160.
  return "In " + counted(format_fixed(round_half_away(metres_ahead / 10.0) * 10.0, 0), "metre", "metres") +
         ", " + lower_first_letter(instruction) + ".";
}

std::optional<IncidentAhead> nearest_incident_ahead(std::span<const TrafficIncident> incidents,
                                                    const Route& route, double travelled_m,
                                                    const AnnouncedSet& announced) {
  std::optional<IncidentAhead> best;
  for (std::size_t i = 0; i < incidents.size(); ++i) {
    const TrafficIncident& incident = incidents[i];
    if (announced.contains(incident.id)) continue;
    // An incident may stretch along the road, so its nearest point that is still ahead stands for
    // it. Points already passed or too far to the side do not count, and an incident left with
    // none is skipped.
    std::optional<double> nearest;
    for (const Point& point : incident.points) {
      RouteProjection p = project_in_window(route, point.lat, point.lon, travelled_m, kIncidentAheadM);
      if (!(p.off_route_m <= kIncidentOffRouteM) ||
          !within(p.along_m, travelled_m, travelled_m + kIncidentAheadM))
        continue;
      if (!nearest || p.along_m < *nearest) nearest = p.along_m;
    }
    if (nearest && (!best || *nearest < best->along_m)) best = IncidentAhead{i, *nearest};
  }
  return best;
}

std::string incident_report_text(const TrafficIncident& incident, double metres_ahead) {
  // Full stops at the end are cut first, so that the one added below is the only one.
  std::string_view description = incident.description;
  while (description.ends_with('.')) description.remove_suffix(1);
  std::string text = "Traffic report about " + format_fixed(metres_ahead / 1000.0, 1) + " kilometres ahead: ";
  text += description;
  text += '.';
  if (incident.delay_s && *incident.delay_s >= kDelaySpokenS) text += format_minutes(*incident.delay_s);
  return text;
}

bool flow_is_slow(const TrafficFlowSegment& segment) {
  return segment.current_speed_kmh < kSlowShare * segment.free_flow_speed_kmh &&
         segment.confidence >= kSlowConfidence;
}

FlowOutcome flow_outcome(const std::optional<TrafficFlowSegment>& kept, const TrafficFlowSegment& segment) {
  FlowOutcome outcome;
  // Comes from the segment kept before and decides whether a slow report is news and whether there
  // is a slowdown to call cleared.
  const bool was_slow = kept && flow_is_slow(*kept);
  // A closure goes before the slow test and returns without a speed cap, since the drive is to
  // pause.
  if (segment.road_closure) {
    outcome.closure = true;
    outcome.speech = std::string(kRoadClosureText);
    return outcome;
  }
  if (flow_is_slow(segment)) {
    outcome.speed_cap = std::max(segment.current_speed_kmh, kLowestTrafficCapKmh);
    // `kept` is read only when it was slow, and so is present. From 40 to 30 km/h the cap falls
    // without a word; from 40 to 24, a drop of 16, it is spoken again.
    if (!was_slow || kept->current_speed_kmh - segment.current_speed_kmh > kSlowerAgainKmh) {
      outcome.speech = "Live traffic is slow here: about " + speed_words(segment.current_speed_kmh) +
                       ", versus " + format_fixed(segment.free_flow_speed_kmh, 0) + " in free flow.";
    }
  } else if (was_slow) {
    outcome.speech = std::string(kTrafficClearedText);
  }
  return outcome;
}

std::string flow_failure_text(std::string_view failure) {
  return failure_sentence("Live traffic unavailable: ", failure,
                          ". Continuing with mapped or estimated speed.");
}

std::string incidents_failure_text(std::string_view failure) {
  return failure_sentence("Traffic incidents unavailable: ", failure, ". The virtual drive continues.");
}

std::optional<std::string> drive_address_text(const Area& area, const Point& position,
                                              const AddressContext& address, const AreaIndex* index) {
  std::optional<std::string> lead;
  // Only the first address point counts, and only within the radius.
  for (std::size_t i : index != nullptr ? index->places_within(area, position, kAddressRadiusM)
                                        : places_by_distance(area, position.lat, position.lon)) {
    const Place& place = area.places[i];
    if (place.kind != "address") continue;
    // The loop ends at this address point even if it is too far away, because the list without an
    // index runs by distance and later ones would be no nearer. The looked-up address then gets
    // its turn.
    if (haversine_m(position, place.point) <= kAddressRadiusM) lead = "Near " + place.name;
    break;
  }
  if (!lead && address.address_point && !address.house.empty() && !address.street.empty() &&
      haversine_m(position, *address.address_point) <= kAddressRadiusM) {
    lead = "Near " + address.house + " " + address.street;
  }
  // Outside the covered area the loaded roads say nothing reliable about the street, so no lead is
  // made from them.
  if (!lead && area_covers(area, position.lat, position.lon)) {
    lead = current_street_text(area, position.lat, position.lon, index);
  }
  if (!lead) return std::nullopt;
  std::string text = std::move(*lead);
  // A plain substring search, so a city name that is part of the street name also counts as
  // already said.
  if (!address.city.empty() && text.find(address.city) == std::string::npos) text += ", " + address.city;
  return text + ".";
}

}  // namespace vl::explore
