/*
 * Reads, checks, writes and merges the saved session and the start-location preference. On the way
 * in, a file's text is parsed, validated and turned into a RestoredSession, with the demo
 * neighbourhood taking over whenever a step before the route fails. On the way out,
 * session_to_save builds the record from the live state. Marks, short texts that outline a
 * session, let a caller see what changed since the last read or write, and merged_session uses
 * them to combine two programs' changes.
 */
#include "app/session.hpp"

#include <cmath>

#include "common/format.hpp"
#include "common/json_record.hpp"
#include "data/store.hpp"
#include "map/demo.hpp"

namespace vl::ui {

namespace {

using json::field;
using json::Presence;

// Area, point, heading and step have to be in the text; a missing turn takes its default and a
// missing route means none was followed.
constexpr auto kSession = json::record<Session>(                 //
    "Session",                                                   //
    field<&Session::area>("area"),                               //
    field<&Session::point>("point"),                             //
    field<&Session::heading>("heading"),                         //
    field<&Session::step>("step"),                               //
    field<&Session::turn>("turn", Presence::defaulted_written),  //
    field<&Session::route>("route", Presence::optional));

constexpr auto kPreferences = json::record<Preferences>(  //
    "Preferences",                                        //
    field<&Preferences::start_at_pc_location>("start_at_pc_location"));

}  // namespace

// The step index is checked here because it later selects from kStepLengthsM: 5 gives 100 m, 6
// would be past the end. The heading needs only to be finite, so 725 degrees passes, while a turn
// of 0.5 or 181 does not.
bool is_valid(const Session& session) {
  return is_valid(session.point) && session.step < kStepLengthsM.size() && std::isfinite(session.heading) &&
         std::isfinite(session.turn) && session.turn >= 1.0 && session.turn <= 180.0;
}

Result<Session> parse_session(std::string_view text) { return json::read_document<Session>(text); }
Result<Preferences> parse_preferences(std::string_view text) {
  return json::read_document<Preferences>(text);
}
std::string write_session(const Session& session) { return json::write_document(session); }
std::string write_preferences(const Preferences& preferences) { return json::write_document(preferences); }

RestoredSession demo_session() {
  RestoredSession s;
  s.area = demo_area();
  s.point = s.area.center;
  return s;
}

RestoredSession restore_session(std::string_view text) {
  Result<Session> parsed = parse_session(text);
  // Parsing alone does not check ranges, so a well-formed text with a step of 9 also ends in the
  // demo.
  if (!parsed || !is_valid(*parsed)) return demo_session();
  Session& session = *parsed;
  RestoredSession s;
  s.area = normalize_area_places(std::move(session.area));
  s.point = session.point;
  s.heading = session.heading;
  s.step_index = session.step;
  s.turn_increment = session.turn;
  if (session.route) {
    // A route that fails to rebuild costs only the route; the map, position and settings are still
    // restored.
    Result<Route> rebuilt = rebuild_route(std::move(*session.route));
    if (rebuilt) s.route = std::move(rebuilt).value();
  }
  s.from_file = true;
  return s;
}

RestoredSession read_session() {
  bool missing = false;
  Result<std::string> text = read_data_file(kSessionFile, &missing);
  RestoredSession s = text ? restore_session(*text) : demo_session();
  // Only a file that read is damaged; one that could not be read is left alone.
  if (!text) {
    s.unreadable = note_failed_read(kSessionFile, text.error(), missing) != UnreadFile::None;
  } else if (!s.from_file) {
    // The text was read but restore_session fell back to the demo, which from_file shows.
    s.unreadable = keep_aside_before_writing(kSessionFile);
  }
  return s;
}

// The flag is only ever set to true, never cleared, so the caller has to start it at false; a null
// pointer means the caller does not want to know.
std::optional<bool> read_preferences(bool* unreadable) {
  bool missing = false;
  Result<std::string> text = read_data_file(kPreferencesFile, &missing);
  if (!text) {
    if (note_failed_read(kPreferencesFile, text.error(), missing) != UnreadFile::None &&
        unreadable != nullptr)
      *unreadable = true;
    return std::nullopt;
  }
  Result<Preferences> parsed = parse_preferences(*text);
  if (parsed) return parsed->start_at_pc_location;
  if (keep_aside_before_writing(kPreferencesFile) && unreadable != nullptr) *unreadable = true;
  return std::nullopt;
}

Area google_placeholder_area(const Point& center) {
  Area area;
  area.name = kGooglePlaceholderName;
  area.version = 10;
  area.center = center;
  area.radius = kGooglePlaceholderRadiusM;
  return area;
}

Area osm_placeholder_area(const Point& center) {
  Area area;
  area.name = kOsmPlaceholderName;
  area.version = 0;
  area.center = center;
  area.radius = 0.0;
  return area;
}

// Name and version have to match as a pair, and a single road or place is enough to make it a real
// map. Centre and radius are not looked at.
bool is_stand_in(const Area& area) {
  if (!area.roads.empty() || !area.places.empty()) return false;
  return (area.version == 10 && area.name == kGooglePlaceholderName) ||
         (area.version == 0 && area.name == kOsmPlaceholderName);
}

bool holds_no_map(const Area& area, bool google_mode) {
  return is_stand_in(area) || (!google_mode && area.version == 10);
}

// A null followed_route means no route. In Google mode the area and route passed in are ignored,
// and only the position, heading, step and turn are kept.
Session session_to_save(const Area& area, const Point& position, double heading, std::uint64_t step_index,
                        double turn_increment, const Route* followed_route, bool google_mode) {
  Session session;
  session.point = position;
  session.heading = heading;
  session.step = step_index;
  session.turn = turn_increment;
  if (google_mode) {
    session.area = google_placeholder_area(position);
  } else {
    session.area = area;
    if (followed_route) session.route = *followed_route;
  }
  return session;
}

namespace {

std::string point_text(const Point& p) { return format_fixed(p.lat, 7) + "," + format_fixed(p.lon, 7); }

// Coordinates count to 7 decimals and the heading to 3, so a turn from 90 to 90.0001 degrees
// leaves the mark unchanged. Without a route nothing is appended, so starting or dropping one
// changes the mark.
std::string position_mark(const Area& area, const Point& point, double heading, const Route* route) {
  std::string mark = area.name + "|" + format_uint(area.version) + "|" + point_text(area.center) + "|" +
                     format_fixed(area.radius, 1) + "|" + format_uint(area.roads.size()) + "|" +
                     point_text(point) + "|" + format_fixed(heading, 3);
  if (route)
    mark +=
        "|" + route->name + "|" + point_text(route->destination) + "|" + format_uint(route->points.size());
  return mark;
}

}  // namespace

SessionMark session_mark(const Session& session) {
  return {
      position_mark(session.area, session.point, session.heading, session.route ? &*session.route : nullptr),
      session.step, session.turn};
}

SessionMark session_mark(const RestoredSession& restored) {
  return {position_mark(restored.area, restored.point, restored.heading,
                        restored.route ? &*restored.route : nullptr),
          restored.step_index, restored.turn_increment};
}

// Has to follow the same choices as session_to_save: the placeholder and no route in Google mode,
// the real area and route otherwise. If the two drift apart, an unchanged session would look
// changed, or a change would go unnoticed.
SessionMark session_mark_to_save(const Area& area, const Point& position, double heading,
                                 std::uint64_t step_index, double turn_increment, const Route* followed_route,
                                 bool google_mode) {
  if (google_mode)
    return {position_mark(google_placeholder_area(position), position, heading, nullptr), step_index,
            turn_increment};
  return {position_mark(area, position, heading, followed_route), step_index, turn_increment};
}

// Map, point, heading and route are taken over together, since a point from one session may not
// lie on the other's map. If the step was 2 before and is still 2 in ours, their 4 stays; if ours
// is now 3, the result is 3. When both changed the same part, ours wins.
Session merged_session(const Session& ours, const SessionMark& before, Session theirs) {
  const SessionMark now = session_mark(ours);
  if (now.position != before.position) {
    theirs.area = ours.area;
    theirs.point = ours.point;
    theirs.heading = ours.heading;
    theirs.route = ours.route;
  }
  if (now.step != before.step) theirs.step = ours.step;
  if (now.turn != before.turn) theirs.turn = ours.turn;
  return theirs;
}

// The field tables are local to this file, so JSON code elsewhere reaches them through these four
// overloads.
bool read_value(json::Reader& r, Session& out) { return json::read_record(r, kSession, out); }
bool read_value(json::Reader& r, Preferences& out) { return json::read_record(r, kPreferences, out); }
void write_value(json::Writer& w, const Session& v) { json::write_record(w, kSession, v); }
void write_value(json::Writer& w, const Preferences& v) { json::write_record(w, kPreferences, v); }

}  // namespace vl::ui
