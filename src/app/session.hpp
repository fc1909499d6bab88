#pragma once

// The saved session (session.json) and the start-location preference
// (preferences.json) of the data folder. Both are read once at start-up and
// never by the worker; every reading failure is silent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "map/records.hpp"
#include "navigation/route.hpp"

namespace vl::ui {

inline constexpr char kSessionFile[] = "session.json";
inline constexpr char kPreferencesFile[] = "preferences.json";

// Step lengths in metres, chosen by the step index.
inline constexpr std::array<double, 6> kStepLengthsM = {1.0, 5.0, 10.0, 25.0, 50.0, 100.0};
inline constexpr std::uint64_t kDefaultStepIndex = 2;  // 10 m
inline constexpr double kDefaultTurnDeg = 15.0;

inline constexpr char kGooglePlaceholderName[] = "Google Maps neighborhood";
inline constexpr double kGooglePlaceholderRadiusM = 2000.0;
inline constexpr char kOsmPlaceholderName[] = "OpenStreetMap neighborhood";

struct Session {
  Area area;
  Point point;
  double heading = 0.0;                    // degrees, as turned: not folded into 0..360
  std::uint64_t step = kDefaultStepIndex;  // index into kStepLengthsM
  double turn = kDefaultTurnDeg;           // degrees of one turn; 15 when missing
  std::optional<Route> route;              // the walking route being followed

  friend bool operator==(const Session&, const Session&) = default;
};

struct Preferences {
  bool start_at_pc_location = false;  // required: a file without it is invalid

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// A finite position within -85..85 and -180..180, a step index of at most 5,
// a finite heading and a finite turn within 1..180.
bool is_valid(const Session& session);

// Whole texts; errors name "struct Session" and "struct Preferences".
Result<Session> parse_session(std::string_view text);
Result<Preferences> parse_preferences(std::string_view text);
std::string write_session(const Session& session);
std::string write_preferences(const Preferences& preferences);

// What start-up takes over from the saved session.
struct RestoredSession {
  Area area;  // places normalised
  Point point;
  double heading = 0.0;
  std::uint64_t step_index = kDefaultStepIndex;
  double turn_increment = kDefaultTurnDeg;
  std::optional<Route> route;  // rebuilt; to be followed from its start
  bool from_file = false;      // false: the demo neighbourhood
  bool unreadable = false;     // session.json exists but gave nothing usable

  friend bool operator==(const RestoredSession&, const RestoredSession&) = default;
};

// The demo neighbourhood at its centre, heading 0, 10 m steps, 15 degree
// turns and no route.
RestoredSession demo_session();

// A valid record's state, its route dropped without a word when it no longer
// rebuilds; the demo for an unparsable or invalid text.
RestoredSession restore_session(std::string_view text);
// The same for session.json of the data folder; the demo when it is missing
// or unreadable. A file that exists but gives nothing usable is marked
// `unreadable`: kept aside at the next save when it read but did not parse,
// left as it is when it could not be read.
RestoredSession read_session();

// The stored choice, or nothing when the file is missing, unreadable or
// invalid (start-up then asks the start-location question). A file that
// exists but gives no choice sets `unreadable`; it is kept aside at the next
// save when it read but did not parse, and left as it is when it could not be read.
std::optional<bool> read_preferences(bool* unreadable = nullptr);

// The empty neighbourhood that stands for Google Maps in the session file
// and at start-up: version 10, 2000 m around `center`, nothing mapped.
Area google_placeholder_area(const Point& center);

// The empty OpenStreetMap map that stands at `center` until the
// neighbourhood there arrives: version 0, older than any download, so that
// start-up checks it, and radius 0, so that nothing counts as mapped.
Area osm_placeholder_area(const Point& center);

// Whether `area` is one of the two empty stand-ins above.
bool is_stand_in(const Area& area);

// Whether `area` holds no map of the source in use: either stand-in, or,
// outside Google mode, any Google-made area (it has no roads).
bool holds_no_map(const Area& area, bool google_mode);

// The record save_session writes. In Google mode the area is the
// placeholder around the position and no route is kept.
Session session_to_save(const Area& area, const Point& position, double heading, std::uint64_t step_index,
                        double turn_increment, const Route* followed_route, bool google_mode);

// What tells whether a session's parts changed: the position (its map,
// point, heading and route, which belong together), the step and the turn.
// The map and the route are told apart by their outline, not their content.
struct SessionMark {
  std::string position;
  std::uint64_t step = kDefaultStepIndex;
  double turn = kDefaultTurnDeg;
  friend bool operator==(const SessionMark&, const SessionMark&) = default;
};
SessionMark session_mark(const Session& session);
SessionMark session_mark(const RestoredSession& restored);
// The mark of what session_to_save would make of these, without copying the
// map: the tick asks it every 100 ms.
SessionMark session_mark_to_save(const Area& area, const Point& position, double heading,
                                 std::uint64_t step_index, double turn_increment, const Route* followed_route,
                                 bool google_mode);
// `ours` written over `theirs`, another program's session: each part that
// `ours` changed since `before` (the session as last read or written), the
// others as `theirs` has them.
Session merged_session(const Session& ours, const SessionMark& before, Session theirs);

[[nodiscard]] bool read_value(json::Reader& r, Session& out);
[[nodiscard]] bool read_value(json::Reader& r, Preferences& out);
void write_value(json::Writer& w, const Session& v);
void write_value(json::Writer& w, const Preferences& v);

}  // namespace vl::ui
