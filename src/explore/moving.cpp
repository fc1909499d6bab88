/*
 * Changes the position in state.walk, speaks what is new there and asks for map data around it.
 * Each move or jump goes through move_position, which checks the target, ends a running drive,
 * stores an undo entry, brings back an earlier map if needed, and then either speaks through
 * update_after_move or resets the speech memory. That memory, a WalkAnnouncer, holds what was
 * already said, so that steps do not repeat streets and places. Requests go to a worker through
 * state.requests.tx, and pending flags and time stamps in state.requests hold back further ones.
 */
#include "explore/moving.hpp"

#include <algorithm>
#include <cmath>

#include "app/app_state.hpp"
#include "app/control_text.hpp"
#include "app/map_index.hpp"
#include "app/requests.hpp"
#include "app/session.hpp"
#include "app/speech.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/format.hpp"
#include "common/portable_math.hpp"
#include "explore/describe.hpp"
#include "explore/walking_route.hpp"
#include "map/area_index.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/position_texts.hpp"

namespace vl::explore {
namespace {

using namespace std::chrono_literals;

// Well above kPlaceRadiusM, so that stepping back and forth across the 60 m line does not make a
// place new again.
constexpr double kForgetPlaceM = 140.0;
constexpr double kCrossingRadiusM = 18.0;
constexpr double kPlaceRadiusM = 60.0;
constexpr double kStreetKeepM = 40.0;
constexpr double kOrientationM = 250.0;
constexpr auto kOrientationQuiet = 20s;
constexpr auto kPlaceSpacing = 6s;
constexpr double kResetPlaceRadiusM = 150.0;
constexpr auto kResumeQuiet = 5s;
constexpr std::string_view kOutsideMap = "Map data not yet available here.";
// The place a jump arrives at lies within this of where it lands.
constexpr double kArrivalNameM = 20.0;
constexpr double kPlaceHereM = 2.0;

bool valid_position(double lat, double lon) {
  return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 85.0 && std::fabs(lon) <= 180.0;
}

// No earlier time counts as long enough ago, so a first event is not held back.
bool at_least_ago(const std::optional<Instant>& then, Instant now, std::chrono::steady_clock::duration d) {
  return !then || now - *then >= d;
}

// The position to 5 decimals, about 1 m of latitude, keeps two places of the same name apart.
// Unlike an index, the key still fits after the area has been replaced.
std::string place_key(const Place& place) {
  return place.name + ":" + format_fixed(place.point.lat, 5) + ":" + format_fixed(place.point.lon, 5);
}

// The place whose clock phrase is `part` that comes first nearest first, if
// any; a phrase is made only for a place whose name begins the part.
std::optional<std::size_t> place_of_phrase(const AppState& state, const std::string& part) {
  const Area& area = state.area;
  const LocalFrame frame(Point{state.walk.lat, state.walk.lon});
  std::optional<std::pair<double, std::size_t>> best;
  for (std::size_t index = 0; index < area.places.size(); ++index) {
    const Place& place = area.places[index];
    // The cheap test comes before clock_phrase is made. The comma tells apart names that begin
    // alike: "Park Street, ..." starts with "Park", but " S" follows instead of ", ", so the place
    // "Park" is passed over.
    if (!part.starts_with(place.name) || part.compare(place.name.size(), 2, ", ") != 0) continue;
    if (clock_phrase(area.places, index, state.walk.lat, state.walk.lon, state.walk.heading) != part)
      continue;
    const std::pair<double, std::size_t> keyed{frame.distance_m(place.point.lat, place.point.lon), index};
    if (!best || nearer_in_order(keyed, *best)) best = keyed;
  }
  if (!best) return std::nullopt;
  return best->second;
}

// Plays at most one cue, for the first part that turns out to be a place's phrase; a part that
// matches no place is passed over.
void play_cue_for_parts(AppState& state, const std::vector<std::string>& parts) {
  const Area& area = state.area;
  for (const std::string& part : parts) {
    if (const std::optional<std::size_t> index = place_of_phrase(state, part)) {
      const Place& place = area.places[*index];
      // A crossing at exactly the same coordinates decides the sound, even when the phrase came
      // from a place of another kind.
      const bool crossing_here = std::any_of(area.places.begin(), area.places.end(), [&](const Place& p) {
        return p.kind == "crossing" && p.point.lat == place.point.lat && p.point.lon == place.point.lon;
      });
      if (crossing_here) {
        audio::play_crossing_cue_toward(*state.audio, place.point.lat, place.point.lon, state.walk.lat,
                                        state.walk.lon, state.walk.heading);
      } else {
        audio::play_poi_cue_toward(*state.audio, place.point.lat, place.point.lon, state.walk.lat,
                                   state.walk.lon, state.walk.heading);
      }
      return;
    }
  }
}

void google_street_refresh(AppState& state, Instant now) {
  if (!state.settings.google_mode || state.drive.car || state.requests.google_refresh_pending) return;
  ui::CheckStamp& stamp = state.requests.last_street_check;
  // Both limits must be passed: 150 m after 5 s sends nothing, and neither does 30 m after a
  // minute. Without an earlier stamp the lookup goes out at once.
  if (stamp.at) {
    if (haversine_m(stamp.lat, stamp.lon, state.walk.lat, state.walk.lon) < 100.0) return;
    if (now - *stamp.at < 20s) return;
  }
  // Stamped before the send, so an attempt that fails also has to wait out both limits.
  stamp = {state.walk.lat, state.walk.lon, now};
  bool sent = false;
  if (state.requests.tx) {
    // send returns true when it fails, hence the negation; the pending flag is set only for a
    // request that went out.
    sent = !state.requests.tx->send(
        request::LookUpStreet{{state.walk.lat, state.walk.lon}, state.requests.area_generation});
  }
  state.requests.google_refresh_pending = sent;
}

}  // namespace

bool is_demo(const Area& area) { return area.name == kDemoAreaName; }

bool main_window_in_foreground(const AppState& state) {
  return state.window != nullptr && state.window->is_foreground();
}

bool move_to(AppState& state, double lat, double lon, double heading) {
  return move_to(state, lat, lon, heading, state.clock->now());
}

namespace {
// `spoke`, when given, tells whether the move's own speech said anything;
// without it the move is a jump and says nothing.
bool move_position(AppState& state, double lat, double lon, double heading, Instant now, bool speak,
                   bool* spoke = nullptr);
}  // namespace

bool move_to(AppState& state, double lat, double lon, double heading, Instant now) {
  return move_position(state, lat, lon, heading, now, true);
}

bool move_and_answer(AppState& state, double lat, double lon, double heading, Instant now) {
  bool spoke = false;
  // A refused move has already been announced by move_position, so nothing is added here.
  if (!move_position(state, lat, lon, heading, now, true, &spoke)) return false;
  if (spoke) return true;
  if (area_covers(state.area, state.walk.lat, state.walk.lon)) {
    ui::announce(
        state, current_street_text(state.area, state.walk.lat, state.walk.lon, &ui::map_index(state)) + ".");
  } else {
    // Off the map, spoke is false only when an earlier step has already said this; it is said
    // again because this kind of move always answers.
    ui::announce(state, kOutsideMap);
    state.walk.announcer.outside_map_said = true;
  }
  return true;
}

bool jump_to(AppState& state, double lat, double lon, double heading) {
  return move_position(state, lat, lon, heading, state.clock->now(), false);
}

void restart_walk_speech(AppState& state, Instant now) {
  WalkAnnouncer& announcer = state.walk.announcer;
  reset_walk_announcer(announcer, state.area, state.walk.lat, state.walk.lon, now, &ui::map_index(state));
  // What a jump or a load has not said is still to be heard.
  announcer.announced_keys.clear();
}

void say_arrival(AppState& state, std::string_view arrived_at) {
  // The route's progress first, so that the description's next instruction
  // is the one from here.
  const std::optional<std::string> notice = route_progress_text(state.walk, state.routes, true);
  ui::describe_location(state, arrived_at);
  // The description says so off the map; a step there need not repeat it.
  if (!area_covers(state.area, state.walk.lat, state.walk.lon)) state.walk.announcer.outside_map_said = true;
  if (!arrived_at.empty()) {
    const Area& area = state.area;
    for (std::size_t i :
         ui::map_index(state).places_within(area, Point{state.walk.lat, state.walk.lon}, kArrivalNameM)) {
      const Place& place = area.places[i];
      // This is the key update_after_move looks up, so the next step does not name the place again
      // until it has been left 140 m behind and forgotten.
      if (place.name == arrived_at) state.walk.announcer.announced_keys[place_key(place)] = place.point;
    }
  }
  if (notice) ui::announce(state, *notice);
}

std::string place_name_here(const AppState& state) {
  const Area& area = state.area;
  for (std::size_t i :
       ui::map_index(state).places_within(area, Point{state.walk.lat, state.walk.lon}, kPlaceHereM)) {
    const Place& place = area.places[i];
    // The first fitting place wins, in the order places_within gives; one without a name is passed
    // over so that a named one behind it can still answer.
    if (place.kind != "address" && place.kind != "crossing" && !place.name.empty()) return place.name;
  }
  return {};
}

namespace {

bool move_position(AppState& state, double lat, double lon, double heading, Instant now, bool speak,
                   bool* spoke) {
  // Both refusals stand before the first write to the state, which is what lets callers rely on
  // nothing having changed when false comes back.
  if (!(std::isfinite(lat) && std::fabs(lat) <= 85.0 && std::isfinite(lon) && std::fabs(lon) <= 180.0)) {
    ui::announce(state, "This position is outside the supported latitude range.");
    return false;
  }
  if (is_demo(state.area) && !area_covers(state.area, lat, lon)) {
    ui::announce(state,
                 "Edge of the fictional demo. Ctrl+F loads a real place with automatic map downloads.");
    return false;
  }
  if (state.drive.car) {
    state.drive = {};
    ui::announce(state, "Virtual drive ended. Exploring from this position.");
  }
  // Stored before the position is overwritten, so undo returns to where the user, or the car of a
  // drive just ended, was. Beyond kMaxUndoEntries the oldest entry goes.
  state.walk.undo_history.push_back({state.walk.lat, state.walk.lon, state.walk.heading});
  if (state.walk.undo_history.size() > kMaxUndoEntries)
    state.walk.undo_history.erase(state.walk.undo_history.begin());

  state.walk.lat = lat;
  state.walk.lon = lon;
  state.walk.heading = normalized_heading(heading);
  // Called after position and heading are both set, since the listener takes them from state.walk.
  state.audio->update_listener(state.walk.lat, state.walk.lon, state.walk.heading,
                               main_window_in_foreground(state));

  if (!area_covers(state.area, lat, lon)) {
    auto found = std::find_if(state.previous_areas.begin(), state.previous_areas.end(),
                              [&](const Area& a) { return area_covers(a, lat, lon); });
    if (found != state.previous_areas.end()) {
      // The area is taken out of the list first, because replace_area appends the former map to
      // the same vector, which could invalidate the iterator or drop an entry at the size limit.
      // The swap also comes before the speech, so that the move is described from the map that
      // covers it.
      Area earlier = std::move(*found);
      state.previous_areas.erase(found);
      replace_area(state, std::move(earlier));
    }
  }

  show_heading(state);
  if (speak) {
    const bool said = update_after_move(state, now);
    if (spoke) *spoke = said;
  } else {
    restart_walk_speech(state, now);
  }
  check_map_coverage(state, false, now);
  google_street_refresh(state, now);
  return true;
}

}  // namespace

// Collects parts in speaking order, first the street, then crossings, then at most one other
// place, and joins them into one announcement. What is spoken is recorded in the announcer at the
// same time, so each record must stay beside its push_back.
bool update_after_move(AppState& state, Instant now) {
  WalkAnnouncer& memory = state.walk.announcer;
  const Area& area = state.area;
  const AreaIndex& index = ui::map_index(state);
  const double lat = state.walk.lat;
  const double lon = state.walk.lon;
  std::vector<std::string> parts;
  // A route notice is the move's whole speech: what it leaves unsaid stays
  // unheard, for a later move to say.
  const std::optional<std::string> route_text = route_progress_text(state.walk, state.routes);
  const bool parts_spoken = !route_text;

  if (area_covers(area, lat, lon)) {
    // Runs even when a route notice takes over the speech, so places left behind are forgotten on
    // those moves too.
    std::erase_if(memory.announced_keys, [&](const auto& entry) {
      return haversine_m(entry.second.lat, entry.second.lon, lat, lon) >= kForgetPlaceM;
    });

    if (std::optional<StreetAnnouncement> street = corner_description(area, lat, lon, &index)) {
      if (parts_spoken && street->key != memory.announced_street_key) {
        parts.push_back(street->text);
        memory.announced_street_key = street->key;
      }
    } else {
      // With no street description here, the remembered street is kept while the nearest road
      // within 40 m bears its name. A short gap along the same street therefore does not cause it
      // to be said again.
      const std::optional<NearestRoadPoint> nearest =
          index.nearest_road_point_within(area, Point{lat, lon}, kStreetKeepM);
      const bool same_street_close =
          nearest && memory.announced_street_key == "street:" + nearest->road->name;
      if (!same_street_close && memory.announced_street_key) memory.announced_street_key.reset();
    }

    std::vector<std::size_t> candidates;
    for (std::size_t i : index.places_within(area, Point{lat, lon}, kPlaceRadiusM)) {
      const Place& place = area.places[i];
      if (place.kind == "address") continue;
      const double d = haversine_m(lat, lon, place.point.lat, place.point.lon);
      // The search uses the wider radius for everything; crossings are then held to 18 m, so one
      // 30 m away is not yet a candidate.
      if (d < (place.kind == "crossing" ? kCrossingRadiusM : kPlaceRadiusM)) candidates.push_back(i);
    }
    // Crossings go to the front; the sort is stable, so within each group the order from
    // places_within remains.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
      return area.places[a].kind == "crossing" && area.places[b].kind != "crossing";
    });

    const bool places_allowed = at_least_ago(memory.last_place_time, now, kPlaceSpacing);
    // The limit of two counts candidates looked at, not places spoken: with two crossings and a
    // shop in range, the shop's turn does not come on this move.
    for (std::size_t i = 0; parts_spoken && i < candidates.size() && i < 2; ++i) {
      const Place& place = area.places[candidates[i]];
      const std::string key = place_key(place);
      if (memory.announced_keys.contains(key)) continue;
      const bool crossing = place.kind == "crossing";
      // The six seconds between places do not apply to crossings, which are spoken as soon as they
      // come into range.
      if (!crossing && !places_allowed) continue;
      parts.push_back(clock_phrase(area.places, candidates[i], lat, lon, state.walk.heading));
      memory.announced_keys[key] = place.point;
      if (!crossing) {
        // One place other than a crossing ends the loop and starts the six seconds again.
        memory.last_place_time = now;
        break;
      }
    }

    // Being on the map again makes the next step off it worth saying once more.
    memory.outside_map_said = false;

    const bool far_enough =
        !memory.orientation_point ||
        haversine_m(memory.orientation_point->lat, memory.orientation_point->lon, lat, lon) >= kOrientationM;
    if (parts_spoken && far_enough && at_least_ago(memory.orientation_time, now, kOrientationQuiet)) {
      // When the orientation line is due but a street or place is already being said, that serves
      // in its stead. Point and time move on either way, so the next line again needs both 250 m
      // and 20 s.
      if (parts.empty()) parts.push_back(continuing_text(area, lat, lon, &index));
      memory.orientation_point = Point{lat, lon};
      memory.orientation_time = now;
    }
  } else if (!memory.outside_map_said) {
    parts.push_back(std::string(kOutsideMap));
    memory.outside_map_said = true;
  }

  // With a route notice the street, place and orientation parts were all held back, so the
  // outside-map text is all that parts can hold here.
  if (route_text) {
    // Leaving the map is said with the notice, not left unsaid.
    const bool outside = !parts.empty() && parts.back() == kOutsideMap;
    ui::announce(state, outside ? *route_text + " " + std::string(kOutsideMap) : *route_text);
    return true;
  }
  if (parts.empty()) return false;
  // The cue is chosen from the separate parts, before they are joined, because place_of_phrase
  // compares each one with a whole clock phrase.
  if (!state.speech.muted && main_window_in_foreground(state)) play_cue_for_parts(state, parts);
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ". ";
    text += part;
  }
  ui::announce(state, text);
  return true;
}

void reset_walk_announcer(WalkAnnouncer& announcer, const Area& area, double lat, double lon, Instant now,
                          const AreaIndex* index) {
  if (std::optional<StreetAnnouncement> street = corner_description(area, lat, lon, index)) {
    announcer.announced_street_key = street->key;
  } else {
    announcer.announced_street_key.reset();
  }
  // The orientation line counts as just said here, so the first one comes only after 250 m and 20
  // s.
  announcer.orientation_point = Point{lat, lon};
  announcer.orientation_time = now;
  // No place time is kept, so a place not marked below may be spoken on the very next step.
  announcer.last_place_time.reset();
  announcer.announced_keys.clear();
  announcer.outside_map_said = false;
  // Only the first two are kept, and only within the larger radius.
  const std::vector<std::size_t> order = index != nullptr
                                             ? index->places_within(area, Point{lat, lon}, kResetPlaceRadiusM)
                                             : places_by_distance(area, lat, lon);
  for (std::size_t i = 0; i < order.size() && i < 2; ++i) {
    const Place& place = area.places[order[i]];
    if (place.kind == "address") continue;
    const double d = haversine_m(lat, lon, place.point.lat, place.point.lon);
    // The distance is checked again because places_by_distance is given no radius, and because
    // crossings are held to 18 m whichever list was used.
    if (d < (place.kind == "crossing" ? kCrossingRadiusM : kResetPlaceRadiusM)) {
      announcer.announced_keys[place_key(place)] = place.point;
    }
  }
}

void play_movement_cue(AppState& state, Instant now) {
  if (!state.speech.muted && at_least_ago(state.walk.last_movement_cue, now, kResumeQuiet) &&
      main_window_in_foreground(state)) {
    state.audio->play_cue_at_angle(audio::Clip::ResumeCue, 0.0);
  }
  // The stamp moves on with each call, even when no cue sounded. Steps one second apart therefore
  // play it only at the first, and it returns after a pause of 5 s.
  state.walk.last_movement_cue = now;
}

void keep_previous_area(AppState& state, Area area) {
  // Radius and version count too, so a newer download of the same neighbourhood is a different map
  // and the older one is kept.
  auto same = [&](const Area& held) {
    return held.name == area.name && held.center.lat == area.center.lat &&
           held.center.lon == area.center.lon && held.radius == area.radius && held.version == area.version;
  };
  // A stand-in holds nothing to come back to.
  if (ui::is_stand_in(area)) return;
  // The comparison with state.area expects the new map to be current already, as replace_area
  // arranges.
  if (same(state.area) || std::any_of(state.previous_areas.begin(), state.previous_areas.end(), same)) return;
  // The area may be moved only now, since the lambda above refers to it for its comparisons.
  state.previous_areas.push_back(std::move(area));
  if (state.previous_areas.size() > kMaxPreviousAreas)
    state.previous_areas.erase(state.previous_areas.begin());
}

void replace_area(AppState& state, Area area) {
  // The exchange puts the new map in place before the former one is filed, so that
  // keep_previous_area compares the former with its successor and not with itself.
  Area former = std::exchange(state.area, normalize_area_places(std::move(area)));
  keep_previous_area(state, std::move(former));
}

double normalized_heading(double degrees) {
  // fmod keeps the sign of its input, so -450 gives -90 and then 270, while 725 gives 5.
  double h = std::fmod(degrees, 360.0);
  if (h < 0.0) h += 360.0;
  // -1e-14 + 360 rounds to 360 itself, and -360 leaves -0.
  if (h >= 360.0 || h == 0.0) h = 0.0;
  return h;
}

void show_heading(AppState& state) {
  ui::set_control_text(state, state.controls.heading_edit, format_fixed(state.walk.heading, 0));
}

Point point_ahead_350m(double lat, double lon, double heading) {
  // Sine and cosine of the angle that 350 m spans on a sphere of radius 6,371,000 m: 350 / 6371000
  // is about 0.0000549364 radians. Another distance would need both values changed together.
  constexpr double kSinDelta = 0.000054936430673983574;
  constexpr double kCosDelta = 0.9999999984909943;
  return destination_point(lat, lon, heading, kSinDelta, kCosDelta);
}

namespace {

// The distance from the map's centre at which an automatic check falls due. Outside Google mode a
// radius of 2000 m gives 1550 m; a radius under 450 m gives a negative value, which no distance is
// below, so a check is then due anywhere.
double map_check_trigger_m(const AppState& state) {
  const Area& area = state.area;
  if (state.settings.google_mode) return state.drive.car ? area.radius - 500.0 : 550.0;
  return area.radius - 450.0;
}

bool short_of_map_check(const AppState& state) {
  return haversine_m(state.area.center.lat, state.area.center.lon, state.walk.lat, state.walk.lon) <
         map_check_trigger_m(state);
}

}  // namespace

namespace {

// Tells check_map_now why a check was or was not sent, so that it can answer in words.
enum class MapCheck { NotSent, Sent, BeyondRange, WorkerStopped };

MapCheck send_map_check(AppState& state, bool forced, Instant now) {
  // These two conditions hold for a forced check as well; forcing skips only the distance and time
  // conditions below.
  if (is_demo(state.area) || state.requests.map_request_pending) return MapCheck::NotSent;
  const Area& area = state.area;
  const bool no_map = ui::holds_no_map(area, state.settings.google_mode);
  if (!forced) {
    // Without a map the edge is everywhere, but Google is asked only near
    // the edge, and the neighbourhood load of a source change comes first.
    const bool at_once = no_map && !state.settings.google_mode;
    if (at_once ? state.requests.in_flight : short_of_map_check(state)) return MapCheck::NotSent;
    // After a failed download the automatic checks wait 60 s instead of 10, so a lasting failure
    // is not retried at every few steps.
    const auto spacing = state.requests.map_download_failed ? 60s : 10s;
    if (state.requests.last_map_request && now - *state.requests.last_map_request < spacing)
      return MapCheck::NotSent;
  }
  Point point{state.walk.lat, state.walk.lon};
  // On a covered map the request is for a point ahead, so that the next neighbourhood reaches
  // further in the direction faced. Off the map, or with none, it is for the position itself.
  if (!no_map && area_covers(area, state.walk.lat, state.walk.lon)) {
    point = point_ahead_350m(state.walk.lat, state.walk.lon, state.walk.heading);
  }
  // The point ahead can pass the limit although the position does not: facing north at 84.999
  // degrees, 350 m adds about 0.003 and ends beyond 85.
  if (!valid_position(point.lat, point.lon)) return MapCheck::BeyondRange;
  // send returns true on failure. The pending flag and the time are set only after a send that
  // worked, so a failed one does not hold back the next attempt.
  if (!state.requests.tx ||
      state.requests.tx->send(request::LoadCoverage{point, state.requests.area_generation}))
    return MapCheck::WorkerStopped;
  state.requests.map_request_pending = true;
  state.requests.last_map_request = now;
  return MapCheck::Sent;
}

}  // namespace

// The result is dropped, so an automatic check that cannot be sent stays silent.
void check_map_coverage(AppState& state, bool forced, Instant now) { send_map_check(state, forced, now); }

void check_map_now(AppState& state, Instant now) {
  if (is_demo(state.area)) {
    ui::announce(state, "The fictional demo has no map downloads. Ctrl+F loads a real place.");
    return;
  }
  if (state.requests.map_request_pending) {
    ui::announce(state, "A map check is already under way.");
    return;
  }
  // Well inside a map of the current version there is nothing to fetch.
  if (state.area.version >= 9 && !ui::holds_no_map(state.area, state.settings.google_mode) &&
      area_covers(state.area, state.walk.lat, state.walk.lon) && short_of_map_check(state)) {
    ui::announce(state, "The map here is current.");
    return;
  }
  switch (send_map_check(state, true, now)) {
    case MapCheck::Sent:
      // Its reply is said whatever it brings, even after an automatic
      // check that failed.
      state.requests.map_check_asked = true;
      ui::announce(state, "Checking the map for your position.");
      return;
    case MapCheck::BeyondRange:
      ui::announce(state, "Your position is at the edge of the supported range.");
      return;
    case MapCheck::WorkerStopped:
      ui::announce(state, ui::kWorkerStopped);
      return;
    case MapCheck::NotSent:
      // Only a check already under way or the demo stop a forced one; both
      // were answered above.
      return;
  }
}

}  // namespace vl::explore

namespace vl::ui {

// Unlike restart_walk_speech, this leaves the marked nearby places as already said, so the next
// step does not name them.
void reset_walk_announcer(AppState& state) {
  explore::reset_walk_announcer(state.walk.announcer, state.area, state.walk.lat, state.walk.lon,
                                state.clock->now(), &map_index(state));
}

// The 9 has to agree with the one in check_map_now; otherwise one would call a map current while
// the other wants it checked.
bool map_needs_check(const Area& area) { return !explore::is_demo(area) && area.version < 9; }

void check_map_coverage_forced(AppState& state) {
  explore::check_map_coverage(state, true, state.clock->now());
}

}  // namespace vl::ui
