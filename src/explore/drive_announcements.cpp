// The drive's speech after each step, at most one announcement a tick in a
// fixed order, and what the live-traffic and drive-address replies change.

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/app_state.hpp"
#include "app/map_index.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "explore/drive.hpp"
#include "explore/drive_roads.hpp"
#include "explore/drive_speech.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"
#include "navigation/following.hpp"

namespace vl::explore {

namespace {

using namespace std::chrono_literals;

// Measured from last_route_speech_at, which turns, continuations, streets and addresses renew.
// Incident and place reports leave it alone, so they do not postpone a continuation.
constexpr auto kContinuationQuiet = 45s;
constexpr auto kStreetSpacing = 15s;
constexpr auto kQueuedAddressQuiet = 5s;
constexpr double kQueuedAddressNearM = 100.0;
constexpr auto kIncidentSpacing = 15s;
// Counts from last_on_street_at, which a spoken street sets, and so does an address that begins
// with "On ".
constexpr auto kPlaceAfterStreet = 2500ms;
constexpr auto kPlaceSpacing = 8s;
constexpr auto kDescriptionSpacing = 30s;

// The bound is inclusive: a span of exactly 15 s already passes a 15 s spacing.
bool at_least_back(Instant then, Instant now, std::chrono::milliseconds span) { return now - then >= span; }

// The car is still near where the address was looked up, on the same street.
bool still_near_address(const AppState& state) {
  const Point& at = state.drive.pending_speech_at;
  // The comparison is written as a negated <=, so a distance that is not a number counts as too
  // far.
  if (!(haversine_m(at.lat, at.lon, state.walk.lat, state.walk.lon) <= kQueuedAddressNearM)) return false;
  const AreaIndex& index = ui::map_index(state);
  const std::optional<NearestRoadPoint> then = index.nearest_road_point(state.area, at);
  const std::optional<NearestRoadPoint> now =
      index.nearest_road_point(state.area, Point{state.walk.lat, state.walk.lon});
  // With no road found at either point the two places count as the same street; with a road at
  // only one of them they do not.
  if (!then || !now) return !then && !now;
  // Names are compared, not road objects, so a street split into several map pieces still matches
  // itself.
  return then->road->name == now->road->name;
}

// Time and distance are stamped together because speak_continuation requires both a quiet period
// and a stretch driven since the last route speech.
void mark_route_speech(DriveState& drive, Instant now) {
  drive.last_route_speech_at = now;
  drive.travelled_at_last_speech = drive.travelled_m;
}

// Stage 1: the turn itself, or its advance notice.
bool speak_instruction(AppState& state, DriveState& drive, Instant now) {
  const std::vector<Maneuver>& maneuvers = drive.route.maneuvers;
  // A roundabout's exit step was heard with its entry.
  while (repeats_previous_maneuver(maneuvers, drive.next_instruction_index)) ++drive.next_instruction_index;
  // This check has to follow the skipping loop, which can move the index up to the end of the
  // list.
  if (drive.next_instruction_index >= maneuvers.size()) return false;
  const Maneuver& maneuver = maneuvers[drive.next_instruction_index];
  // The arrival is spoken when the drive completes.
  if (!(maneuver.at < route_length_m(drive.route) - kInstructionEndMarginM) ||
      maneuver.text.starts_with("Arrive"))
    return false;
  // Negative once the car is past the maneuver. Such a turn still falls under the kTurnNowM
  // branch, so it is spoken late rather than lost.
  const double d = maneuver.at - drive.travelled_m;
  if (d <= kTurnNowM) {
    // The index stays where it is, so the turn is tried again every tick until the wait is over,
    // and the later stages may speak meanwhile.
    if (turn_waits_for_signal(drive, maneuver.at)) return false;
    ui::announce(state, turn_now_text(maneuver.text));
    ++drive.next_instruction_index;
    // The flag belongs to the maneuver at the current index; clearing it gives the next maneuver
    // its own advance notice.
    drive.advance_given = false;
  } else if (d <= advance_window_m(drive.speed_kmh) && !drive.advance_given) {
    ui::announce(state, advance_notice_text(d, maneuver.text));
    drive.advance_given = true;
  } else {
    return false;
  }
  mark_route_speech(drive, now);
  return true;
}

// Stage 2: on a long stretch, how far the road goes on.
bool speak_continuation(AppState& state, DriveState& drive, Instant now) {
  const std::vector<Maneuver>& maneuvers = drive.route.maneuvers;
  // The arrival is never stepped over by speak_instruction, so on the last stretch the distance
  // runs to the arrival maneuver, or to the route's end when no maneuver is left.
  const double next = drive.next_instruction_index < maneuvers.size()
                          ? maneuvers[drive.next_instruction_index].at
                          : route_length_m(drive.route);
  const double ahead = next - drive.travelled_m;
  // Quiet time, road left ahead and distance driven must all suffice. They are tested before the
  // corner lookup, so most ticks do no map search here.
  if (!at_least_back(drive.last_route_speech_at, now, kContinuationQuiet) ||
      !(ahead >= kContinuationAheadM) ||
      !(drive.travelled_m - drive.travelled_at_last_speech >= kContinuationDrivenM)) {
    return false;
  }
  // The general wording stands unless the corner text names a street after its "On" prefix.
  std::string lead = continue_along_route_text();
  if (std::optional<StreetAnnouncement> corner =
          corner_description(state.area, state.walk.lat, state.walk.lon, &drive_area_index(state))) {
    if (std::optional<std::string_view> street = strip_on_prefix(corner->text))
      lead = continue_on_text(*street);
  }
  ui::announce(state, continuation_text(lead, ahead));
  mark_route_speech(drive, now);
  return true;
}

// Stage 3: the street or corner the car comes into. A change is remembered
// even when it cannot be spoken now, so it is never spoken late.
bool speak_street(AppState& state, DriveState& drive, Instant now, bool spoken) {
  std::optional<StreetAnnouncement> corner;
  if (area_covers(state.area, state.walk.lat, state.walk.lon))
    corner = corner_description(state.area, state.walk.lat, state.walk.lon, &drive_area_index(state));
  // Forgetting the key where no street is known lets the same street be announced again when the
  // car comes back to it.
  if (!corner) {
    drive.last_street_key.reset();
    return false;
  }
  if (corner->key == drive.last_street_key) return false;
  // Stored before the spacing test. If street B begins 10 s after A was spoken, B is remembered in
  // silence, and at 15 s the equal key keeps it silent.
  drive.last_street_key = corner->key;
  if (spoken || !at_least_back(drive.last_street_at, now, kStreetSpacing)) return false;
  ui::announce(state, corner->text + ".");
  drive.last_street_at = now;
  drive.last_on_street_at = now;
  mark_route_speech(drive, now);
  return true;
}

// Stage 5: the address of the last drive-address check.
bool speak_queued_address(AppState& state, DriveState& drive, Instant now) {
  // An address that comes too soon after route speech stays queued and is tried again on later
  // ticks.
  if (!at_least_back(drive.last_route_speech_at, now, kQueuedAddressQuiet) || !state.drive.pending_speech)
    return false;
  std::string text = std::move(*state.drive.pending_speech);
  // Moving the text out does not empty the optional, so it is reset explicitly. This happens
  // before the nearness test, so an address the car has left behind is dropped, not retried.
  state.drive.pending_speech.reset();
  if (!still_near_address(state)) return false;
  mark_route_speech(drive, now);
  if (text.starts_with("On ")) drive.last_on_street_at = now;
  ui::announce(state, text);
  return true;
}

// Stage 6: the nearest incident ahead not yet reported.
bool speak_incident(AppState& state, DriveState& drive, Instant now) {
  if (!at_least_back(drive.last_incident_at, now, kIncidentSpacing)) return false;
  const std::optional<IncidentAhead> ahead = nearest_incident_ahead(
      state.drive.traffic_incidents, drive.route, drive.travelled_m, drive.announced_incidents);
  if (!ahead) return false;
  const TrafficIncident& incident = state.drive.traffic_incidents[ahead->index];
  // The id goes into the drive's own set, so the incident stays reported even after a new reply
  // replaces the incident list.
  drive.announced_incidents.insert(incident.id);
  drive.last_incident_at = now;
  ui::announce(state, incident_report_text(incident, ahead->along_m - drive.travelled_m));
  ui::append_transcript(state, kIncidentSourceLine);
  return true;
}

// Stage 7: a place beside the road ahead, with its cue, and in OpenStreetMap
// mode a description of a notable one.
bool speak_place(AppState& state, DriveState& drive, Instant now) {
  if (!at_least_back(drive.last_on_street_at, now, kPlaceAfterStreet) ||
      !at_least_back(drive.last_poi_at, now, kPlaceSpacing)) {
    return false;
  }
  // The larger of actual and target speed is used: a car pulling away at 5 km/h towards 50
  // searches as if it already drove 50.
  const std::optional<std::size_t> index =
      next_poi_ahead(state.area.places, drive.route, drive.travelled_m,
                     std::max(drive.speed_kmh, drive.target_speed_kmh), drive.announced_places);
  if (!index) return false;
  const Place& place = state.area.places[*index];
  drive.announced_places.insert(poi_key(place));
  drive.last_poi_at = now;
  // The 30 s spacing limits only the descriptions; a notable place inside it is still named.
  const bool describe = !state.settings.google_mode && is_notable_place(place) &&
                        at_least_back(drive.last_description_at, now, kDescriptionSpacing);
  if (describe) drive.last_description_at = now;
  // Muting suppresses the cue here, while the text is handed to announce either way.
  if (!state.speech.muted && state.audio) {
    audio::play_poi_cue_toward(*state.audio, place.point.lat, place.point.lon, state.walk.lat, state.walk.lon,
                               state.walk.heading);
  }
  ui::announce(
      state, "Near " +
                 clock_phrase(state.area.places, *index, state.walk.lat, state.walk.lon, state.walk.heading) +
                 ".");
  // Sent after the place has been announced. The result of the send is discarded, so a failed
  // request costs only the description.
  if (describe && state.requests.tx) (void)state.requests.tx->send(request::DescribePlace{place, true});
  return true;
}

}  // namespace

// The street stage runs even when a turn or continuation has spoken, because it must keep
// last_street_key current; the spoken flag then keeps it silent. The later stages hold no such
// state and are skipped, so a queued address waits for a free tick.
void run_drive_speech_stages(AppState& state, Instant now) {
  if (!state.drive.car) return;
  DriveState& drive = *state.drive.car;
  bool spoken = speak_instruction(state, drive, now);
  if (!spoken) spoken = speak_continuation(state, drive, now);
  if (speak_street(state, drive, now, spoken)) spoken = true;
  if (spoken) return;
  if (speak_queued_address(state, drive, now)) return;
  if (speak_incident(state, drive, now)) return;
  speak_place(state, drive, now);
}

void apply_drive_traffic_flow(AppState& state, reply::TrafficFlow reply, Instant) {
  // Live traffic switched off while the request was out.
  if (!state.drive.car || !state.settings.live_traffic) return;
  if (!reply.flow) {
    // The flag limits the failure message to the first of a run of failures. A failed reply leaves
    // the present speed cap and flow segment in force.
    if (!state.drive.flow_failure_announced) {
      state.drive.flow_failure_announced = true;
      ui::announce(state, flow_failure_text(reply.flow.error()));
    }
    return;
  }
  DriveState& drive = *state.drive.car;
  TrafficFlowSegment segment = std::move(reply.flow).value();
  // The segment is matched with the point and heading carried by the reply, not with where the car
  // has moved since.
  if (!flow_segment_matches(segment.points, reply.point.lat, reply.point.lon, reply.heading)) {
    // The cap is tested before it is reset, so the clearing is spoken only if a cap was in force.
    if (drive.traffic_speed_cap) ui::announce(state, kTrafficClearedText);
    drive.traffic_speed_cap.reset();
    state.drive.traffic_flow.reset();
    return;
  }
  // Compares the previous segment with the new one, so the stored segment may be replaced only
  // afterwards.
  const FlowOutcome outcome = flow_outcome(state.drive.traffic_flow, segment);
  // A closure pauses the drive; a later reply without one does not resume it here.
  if (outcome.closure) drive.paused = true;
  drive.traffic_speed_cap = outcome.speed_cap;
  if (outcome.speech) ui::announce(state, *outcome.speech);
  state.drive.traffic_flow = std::move(segment);
  ui::append_transcript(state, kFlowSourceLine);
}

void apply_drive_traffic_incidents(AppState& state, reply::TrafficIncidents reply, Instant) {
  if (!state.settings.live_traffic) return;
  if (!reply.incidents) {
    if (!state.drive.incidents_failure_announced) {
      state.drive.incidents_failure_announced = true;
      ui::announce(state, incidents_failure_text(reply.incidents.error()));
    }
    return;
  }
  // The whole list is replaced, so incidents absent from the new reply are no longer candidates
  // for speak_incident.
  state.drive.traffic_incidents = std::move(reply.incidents).value();
}

void apply_drive_address(AppState& state, reply::DriveAddress reply, Instant) {
  // A failed lookup is not spoken: the street line stands in for the address.
  const AddressContext address = reply.address ? std::move(reply.address).value() : AddressContext{};
  // Stored before state.area is passed on for the address text. An empty street, as after a failed
  // lookup, keeps the earlier name.
  if (state.settings.google_mode && !address.street.empty()) state.area.google_street = address.street;
  // A newer address overwrites one still waiting, so at most one is queued. Its lookup point is
  // kept beside it for still_near_address.
  state.drive.pending_speech = drive_address_text(state.area, reply.point, address, &ui::map_index(state));
  state.drive.pending_speech_at = reply.point;
}

}  // namespace vl::explore
