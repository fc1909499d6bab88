#pragma once

// The words the user hears about a position: the street or corner, the
// street line of the status texts, the location summary, place labels and
// clock directions. Every text is English, ready to speak and show as it is.
// Pure functions of the area; nothing is kept between calls.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/point.hpp"
#include "map/geodesy.hpp"
#include "map/records.hpp"

namespace vl {

class AreaIndex;

inline constexpr double kCornerRadiusM = 18.0;          // strictly closer
inline constexpr double kStreetRadiusM = 25.0;          // strictly closer
inline constexpr double kAddressRadiusM = 40.0;         // at most
inline constexpr double kAtAddressRadiusM = 20.0;       // at most: "At", else "Near"
inline constexpr double kSummaryPlacesRadiusM = 150.0;  // at most
inline constexpr std::size_t kSummaryPlacesCount = 2;
inline constexpr double kLabelRoadRadiusM = 60.0;  // strictly closer
inline constexpr std::uint8_t kGoogleAreaVersion = 10;
// At most this far, a place is where the user stands: no distance, no clock.
inline constexpr double kHereRadiusM = 2.0;

inline constexpr std::array<std::string_view, 8> compass_names = {
    "North", "North East", "East", "South East", "South", "South West", "West", "North West",
};

// The street or corner at a position. `key` tells the announcers whether it
// was already spoken: "corner:{lat:.5}:{lon:.5}:{names sorted, joined by |}",
// "street:{name}" or "google:street:{name}".
struct StreetAnnouncement {
  std::string key;
  std::string text;  // "At corner of A and B" or "On A"

  friend bool operator==(const StreetAnnouncement&, const StreetAnnouncement&) = default;
};

// The compass word of a heading in degrees (any value): brought into 0..360,
// divided by 45 and rounded half away from zero. NaN and infinities read
// "North".
std::string_view compass_name(double heading);

// The clock hour, 1 to 12, of a bearing seen with a heading: the relative
// bearing brought into 0..360, divided by 30 and rounded half away from zero,
// with 0 read as 12. A NaN or infinite angle gives 12.
unsigned clock_hour_of_bearing(double bearing, double heading);
// The same for the initial bearing from (lat, lon) to `target`.
unsigned clock_hour(double lat, double lon, double heading, const Point& target);

// The nearest node shared by roads of at least two names strictly within
// 18 m; else the nearest road strictly within 25 m; else none. In a Google
// neighbourhood (version 10) only the looked-up street, while the position is
// inside the trusted coverage. With an index of the area, the same answer
// from the roads near the position only.
std::optional<StreetAnnouncement> corner_description(const Area& area, double lat, double lon,
                                                     const AreaIndex* index = nullptr);

// The street line: the corner or street text, else "{m} metres from {road}",
// else "No mapped streets nearby" ("Google Maps location" in a Google
// neighbourhood).
std::string current_street_text(const Area& area, double lat, double lon, const AreaIndex* index = nullptr);

// The reminder after a long quiet walk, a sentence for every street line:
// "Continuing on {street}.", "Continuing at the corner of {a} and {b}.",
// "Continuing, {m} metres from {road}." and the like.
std::string continuing_text(const Area& area, double lat, double lon, const AreaIndex* index = nullptr);

// "{address or street line}[, city][, state][, country], heading {compass}."
// followed by up to two " Near {place} at {h} o'clock." for places within
// 150 m. A mapped address point within 40 m wins over the looked-up address.
std::string location_summary(const Area& area, double lat, double lon, double heading,
                             const AddressContext& address, const AreaIndex* index = nullptr);

// A name for what is at a position, for a bookmark: the mapped address
// within 40 m, else the corner or street, else "{m} metres from {road or
// place}" for the nearer of the nearest named road and place (crossings and
// addresses left out), else the coordinates "{lat:.5}, {lon:.5}".
// With an index of the area, the same from what lies near the position.
std::string position_name(const Area& area, double lat, double lon, const AreaIndex* index = nullptr);

// "{name}[ on {street}| near {road}][; {kind}], {m} metres at {h} o'clock" for
// the place at `index` (a valid index into area.places).
std::string place_label(const Area& area, std::size_t index, double lat, double lon, double heading);
// Its two parts: the place's own name as a destination, "{name}[ on
// {street}| near {road}][; {kind}]", and ", {m} metres at {h} o'clock", which
// holds only where the label was made.
std::string place_own_label(const Area& area, std::size_t index, const AreaIndex* area_index = nullptr);
std::string place_seen_from(const Place& place, double lat, double lon, double heading);
// The same with the place's distance from the position already measured.
std::string place_seen_at(const Place& place, double distance_m, double lat, double lon, double heading);
void append_place_seen_at(std::string& out, const Place& place, double distance_m, double lat, double lon,
                          double heading);
// The same seen from `from`, with the trigonometry of the place's latitude
// at hand.
void append_place_seen_at(std::string& out, const Point& place, const LatitudeTrig& place_trig,
                          double distance_m, const BearingFrom& from, double heading);

// Whether `point` lies within the here radius of the position.
bool is_here(double lat, double lon, const Point& point);
// "{m} metres at {h} o'clock" of `point` seen from the position, "here"
// within the here radius.
std::string seen_from(double lat, double lon, double heading, const Point& point);

// "{name}, {h} o'clock" for the place at `index`; "{name}, here" within the
// here radius.
std::string clock_phrase(std::span<const Place> places, std::size_t index, double lat, double lon,
                         double heading);

}  // namespace vl

namespace vl {

// Whether a place's name already names the street: one of its parts between
// commas is the street's name, alone or with a house number before or after
// it, word for word without case, the common short forms ("St", "Ave", "NW")
// taken for their words. "10 Downing St, Westminster" names Downing Street;
// "Park Street Station" and "Parkside" do not name Park Street.
bool name_says_street(std::string_view name, std::string_view street);

}  // namespace vl
