/*
 * Puts a position into words: the corner or street it is on, the distance to the nearest road, a
 * short name, a summary with the places around, and labels for single places. corner_description
 * is at the centre: the street, continuing and naming texts ask it first, and two of them cut its
 * text at "On " and "At corner of ", so those openings must change together with their readers.
 * Given an AreaIndex, the searches look through the roads and places it returns; without one they
 * go through the whole area. name_says_street stands apart and compares street names word by word.
 */
#include "map/position_texts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/limit_box.hpp"
#include "map/nearest.hpp"

namespace vl {

namespace {

// One road node of the corner search, with the distinct road names through it
// in the order first met.
struct CornerNode {
  Point point;
  // Views into the roads' own names, so a node must not outlive the roads it was built from.
  std::vector<std::string_view> names;
};

bool is_google_area(const Area& area) { return area.version == kGoogleAreaVersion; }

std::string join(std::span<const std::string_view> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The names are sorted so the key is the same whichever road is met first, as in
// "corner:1.00000:2.00000:Elm|Oak". The spoken text keeps the order met.
std::string corner_key(const CornerNode& node) {
  std::vector<std::string_view> sorted = node.names;
  std::sort(sorted.begin(), sorted.end());  // byte order: char_traits compare as unsigned
  return "corner:" + format_fixed(node.point.lat, 5) + ":" + format_fixed(node.point.lon, 5) + ":" +
         join(sorted, "|");
}

template <class RoadAt>
std::optional<StreetAnnouncement> nearest_corner(std::size_t count, RoadAt road_at, double lat, double lon) {
  // Only a node met somewhere inside the box around the position can be the
  // corner; the drive asks on every tick, so the table is built for those
  // nodes alone. A node's point is the one first met, and a node first met
  // outside the box lies beyond the radius whatever its later points say.
  const LimitBox box(Point{lat, lon}, kCornerRadiusM);
  std::vector<std::uint64_t> near;
  for (std::size_t r = 0; r < count; ++r) {
    const Road& road = road_at(r);
    // Nodes and points are paired by position; when the lists differ in length, the surplus has no
    // partner and is ignored.
    const std::size_t n = std::min(road.nodes.size(), road.points.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (box.side(road.points[i]) == 0) near.push_back(road.nodes[i]);
    }
  }
  if (near.empty()) return std::nullopt;
  // Sorted and without repeats, as the binary search and the front and back comparisons in the
  // second pass require.
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());

  // Entries in the order first met, so that equal distances always pick the
  // same node on every build.
  std::vector<CornerNode> nodes;
  std::unordered_map<std::uint64_t, std::size_t> index_of;
  // The second pass goes over every road again, not just the points inside the box, because a
  // node's first point and its other names may come from a road passed over in the first.
  for (std::size_t r = 0; r < count; ++r) {
    const Road& road = road_at(r);
    const std::size_t n = std::min(road.nodes.size(), road.points.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t id = road.nodes[i];
      if (id < near.front() || id > near.back() || !std::binary_search(near.begin(), near.end(), id))
        continue;
      // The value offered is the next free slot in `nodes`, so a new id must be followed at once
      // by its push_back. A known id keeps its slot.
      auto [it, inserted] = index_of.try_emplace(id, nodes.size());
      if (inserted) nodes.push_back({road.points[i], {}});
      // Taken after the push_back, which may move the whole vector and would leave an earlier
      // reference dangling.
      std::vector<std::string_view>& names = nodes[it->second].names;
      // A street split into two ways at this node adds its name once, so the split alone does not
      // make a corner.
      if (std::find(names.begin(), names.end(), road.name) == names.end()) names.push_back(road.name);
    }
  }
  const CornerNode* best = nullptr;
  double best_m = 0.0;
  for (const CornerNode& node : nodes) {
    if (node.names.size() < 2) continue;
    const double d = haversine_m(lat, lon, node.point.lat, node.point.lon);
    // Written as a negation so that a NaN distance is skipped. A node exactly at the radius does
    // not count.
    if (!(d < kCornerRadiusM)) continue;
    if (best == nullptr || distance_less(d, best_m)) {
      best = &node;
      best_m = d;
    }
  }
  if (best == nullptr) return std::nullopt;
  return StreetAnnouncement{corner_key(*best), "At corner of " + join(best->names, " and ")};
}

std::string hour_text(unsigned hour) { return format_uint(hour); }

// ", here" or ", {m} metres at {h} o'clock"; the hour is asked for only
// when the place is not here.
template <class Hour>
void append_seen_at(std::string& out, double distance_m, Hour&& hour) {
  if (distance_m <= kHereRadiusM) {
    out += ", here";
    return;
  }
  const std::string metres = format_fixed(distance_m, 0);
  out += ", ";
  out += metres;
  // The singular goes by the rounded text and not by the raw distance, so the word agrees with the
  // number spoken.
  out += metres == "1" ? " metre at " : " metres at ";
  out += hour_text(hour());
  out += " o'clock";
}

}  // namespace

// Rounds to the nearest 45 degrees. fmod keeps the sign, so -90 is first lifted to 270, giving
// index 6; 350 rounds up to 8 and the modulo brings it back to the first name.
std::string_view compass_name(double heading) {
  double c = std::fmod(heading, 360.0);
  if (c < 0) c += 360.0;
  const auto i = saturating_cast<std::uint64_t>(round_half_away(c / 45.0));
  return compass_names[i % compass_names.size()];
}

// Each hour covers 30 degrees, centred on its mark. Bearing 10 with heading 30 gives -20, then
// 340, and 11.33 rounds to 11. A difference of 350 rounds to 12, which the modulo turns into 0 and
// the last line back into 12.
unsigned clock_hour_of_bearing(double bearing, double heading) {
  double r = std::fmod(bearing - heading, 360.0);
  if (r < 0) r += 360.0;
  const auto h = static_cast<unsigned>(saturating_cast<std::uint64_t>(round_half_away(r / 30.0)) % 12);
  return h == 0 ? 12 : h;
}

unsigned clock_hour(double lat, double lon, double heading, const Point& target) {
  return clock_hour_of_bearing(initial_bearing(lat, lon, target.lat, target.lon), heading);
}

std::optional<StreetAnnouncement> corner_description(const Area& area, double lat, double lon,
                                                     const AreaIndex* index) {
  // Such an area answers from its one stored street name and does not fall through to the road
  // search, even when the name is empty or the position is outside its coverage.
  if (is_google_area(area)) {
    if (area.google_street.empty() || !area_covers(area, lat, lon)) return std::nullopt;
    return StreetAnnouncement{"google:street:" + area.google_street, "On " + area.google_street};
  }
  std::optional<NearestRoadPoint> road;
  if (index != nullptr) {
    // Both searches reach no farther than the street's radius. The corner
    // search takes each node's position from the first road met, so it keeps
    // to the roads near only where every node has one position.
    const std::vector<const Road*> near = index->roads_near(area, Point{lat, lon}, kStreetRadiusM);
    std::optional<StreetAnnouncement> corner =
        index->nodes_agree()
            ? nearest_corner(
                  near.size(), [&](std::size_t i) -> const Road& { return *near[i]; }, lat, lon)
            : nearest_corner(
                  area.roads.size(), [&](std::size_t i) -> const Road& { return area.roads[i]; }, lat, lon);
    // A corner wins over a street, even when a road lies nearer than the corner node.
    if (corner) return corner;
    road = nearest_road_point_within(std::span<const Road* const>(near), lat, lon, kStreetRadiusM);
  } else {
    if (std::optional<StreetAnnouncement> corner = nearest_corner(
            area.roads.size(), [&](std::size_t i) -> const Road& { return area.roads[i]; }, lat, lon)) {
      return corner;
    }
    road = nearest_road_point_within(area.roads, lat, lon, kStreetRadiusM);
  }
  if (road) {
    // The key holds the name and no position, so it stays the same while moving along one street,
    // also across the ways it is split into.
    return StreetAnnouncement{"street:" + road->road->name, "On " + road->road->name};
  }
  return std::nullopt;
}

std::string current_street_text(const Area& area, double lat, double lon, const AreaIndex* index) {
  if (std::optional<StreetAnnouncement> street = corner_description(area, lat, lon, index))
    return std::move(street->text);
  // Asked only after the street has failed, and before the roads, so this kind of area is never
  // described by a distance to a road.
  if (is_google_area(area)) return "Google Maps location";
  const std::optional<NearestRoadPoint> road = index != nullptr
                                                   ? index->nearest_road_point(area, Point{lat, lon})
                                                   : nearest_road_point(area.roads, lat, lon);
  // This search has no radius, so a far road still gives an answer, such as "350 metres from Elm
  // Street". The last text is left for an area in which no road has a usable segment.
  if (road) {
    return counted(format_fixed(road->distance_m, 0), "metre", "metres") + " from " + road->road->name;
  }
  return "No mapped streets nearby";
}

std::string continuing_text(const Area& area, double lat, double lon, const AreaIndex* index) {
  if (std::optional<StreetAnnouncement> street = corner_description(area, lat, lon, index)) {
    std::string_view text = street->text;
    // 3 is the length of "On " and the 13 below that of "At corner of ", so "On Elm Street"
    // becomes "Continuing on Elm Street."
    if (text.starts_with("On ")) return "Continuing on " + std::string(text.substr(3)) + ".";
    if (text.starts_with("At corner of "))
      return "Continuing at the corner of " + std::string(text.substr(13)) + ".";
    return "Continuing: " + std::string(text) + ".";
  }
  if (is_google_area(area)) return "Continuing at a Google Maps location.";
  const std::optional<NearestRoadPoint> road = index != nullptr
                                                   ? index->nearest_road_point(area, Point{lat, lon})
                                                   : nearest_road_point(area.roads, lat, lon);
  if (road)
    return "Continuing, " + counted(format_fixed(road->distance_m, 0), "metre", "metres") + " from " +
           road->road->name + ".";
  return "Continuing, with no mapped streets nearby.";
}

// Tries the most exact name first: an address close by, then the corner or street, then the nearer
// of a named road and a named place with its distance, and at last the bare coordinates.
std::string position_name(const Area& area, double lat, double lon, const AreaIndex* index) {
  const Point at{lat, lon};
  auto distance_to = [&](const Point& p) { return haversine_m(lat, lon, p.lat, p.lon); };
  // Only the first address point counts, and only within its radius.
  for (std::size_t i : index != nullptr ? index->places_within(area, at, kAddressRadiusM)
                                        : places_by_distance(area, lat, lon)) {
    const Place& place = area.places[i];
    if (place.kind != "address") continue;
    if (distance_to(place.point) <= kAddressRadiusM && !place.name.empty()) return place.name;
    break;
  }
  if (std::optional<StreetAnnouncement> street = corner_description(area, lat, lon, index)) {
    // A road with an empty name gives just "On ", which would leave nothing to say, so the search
    // goes on.
    if (street->text.starts_with("On ") && street->text.size() > 3) return street->text.substr(3);
    if (street->text.starts_with("At corner of ")) return "Corner of " + street->text.substr(13);
  }
  std::optional<std::pair<double, std::string>> nearest;
  const LocalFrame frame(Point{lat, lon});
  // Starts at infinity so that the first segment at a finite distance replaces it. A null road
  // afterwards means that no named road was found.
  NearestRoadPoint road{nullptr, 0.0, 0.0, std::numeric_limits<double>::infinity()};
  if (index == nullptr) {
    for (const Road& r : area.roads) {
      if (!r.name.empty()) road = fold_nearest_road_point(road, r, frame);
    }
  } else {
    // The nearest named road strictly within a reach is the nearest of all;
    // the reach grows until it holds every road.
    for (double reach = 100.0;; reach *= 4.0) {
      const std::vector<const Road*> near = index->roads_near(area, at, reach);
      // Starts over each round, since the wider list is folded whole. Ties then fall to the first
      // road in that list and not to one kept from a smaller reach.
      road = {nullptr, 0.0, 0.0, std::numeric_limits<double>::infinity()};
      for (const Road* r : near) {
        if (!r->name.empty()) road = fold_nearest_road_point(road, *r, frame);
      }
      // A road found beyond the reach is not yet proven nearest, because an unlisted one could be
      // closer. One at 250 m is not accepted at reach 100 but is at 400. The count of roads ends
      // the loop when no named road exists.
      if ((road.road != nullptr && road.distance_m < reach) || near.size() == area.roads.size()) break;
    }
  }
  if (road.road) nearest.emplace(road.distance_m, road.road->name);
  // Used twice: as the filter of the index search, and in the loop below, where the full list
  // still holds addresses and crossings.
  auto named_place = [&](std::size_t i) {
    const Place& place = area.places[i];
    return place.kind != "address" && place.kind != "crossing" && !place.name.empty();
  };
  const std::vector<std::size_t> first_named =
      index != nullptr ? index->nearest_places(area, at, 1, named_place) : std::vector<std::size_t>{};
  for (std::size_t i : index != nullptr ? first_named : places_by_distance(area, lat, lon)) {
    if (!named_place(i)) continue;
    const Place& place = area.places[i];
    const double d = distance_to(place.point);
    // The comparison is strict, so at equal distances the road is named. The loop stops after one
    // named place, as later ones are no nearer.
    if (!nearest || d < nearest->first) nearest.emplace(d, place.name);
    break;
  }
  // Keeps an infinite or NaN distance out of the text and falls back to the coordinates.
  if (nearest && std::isfinite(nearest->first)) {
    return counted(format_fixed(nearest->first, 0), "metre", "metres") + " from " + nearest->second;
  }
  return format_coordinate(lat, 5) + ", " + format_coordinate(lon, 5);
}

// Builds the first sentence from the address or street, then city, state and country, then the
// heading, and adds a short sentence for each of the nearest named places. One ordered list of
// places serves both the address search and those sentences.
std::string location_summary(const Area& area, double lat, double lon, double heading,
                             const AddressContext& address, const AreaIndex* index) {
  // Every place the summary names lies within its farthest radius.
  const std::vector<std::size_t> order =
      index != nullptr ? index->places_within(area, Point{lat, lon}, kSummaryPlacesRadiusM)
                       : places_by_distance(area, lat, lon);
  auto distance_to = [&](const Point& p) { return haversine_m(lat, lon, p.lat, p.lon); };

  std::optional<std::string> address_words;
  double address_m = 0.0;
  for (std::size_t i : order) {
    const Place& place = area.places[i];
    if (place.kind != "address") continue;
    const double d = distance_to(place.point);
    if (d <= kAddressRadiusM) {
      address_words = place.name;
      address_m = d;
    }
    // Leaves at the first address whether or not it is close enough, since the list runs nearest
    // first and no later one can be closer.
    break;
  }
  // The address passed in is a fallback for when the map has none within the radius. It needs its
  // point, house and street together, and the point must pass the same radius.
  if (!address_words && address.address_point && !address.house.empty() && !address.street.empty()) {
    const double d = distance_to(*address.address_point);
    if (d <= kAddressRadiusM) {
      address_words = address.house + " " + address.street;
      address_m = d;
    }
  }

  std::vector<std::string> parts;
  if (address_words) {
    parts.push_back((address_m <= kAtAddressRadiusM ? "At " : "Near ") + *address_words);
  } else {
    parts.push_back(current_street_text(area, lat, lon, index));
  }
  for (const std::string* extra : {&address.city, &address.state, &address.country}) {
    if (extra->empty()) continue;
    // Compared without regard to case against everything said so far, so a city and a state both
    // called "New York" are spoken once.
    const bool repeated = std::any_of(parts.begin(), parts.end(),
                                      [&](const std::string& part) { return ascii_iequals(part, *extra); });
    if (!repeated) parts.push_back(*extra);
  }

  std::string text;
  // Every part is followed by a comma, the last one too, because the heading comes next: "At 12
  // Elm Street, Springfield, heading north."
  for (const std::string& part : parts) {
    text += part;
    text += ", ";
  }
  text += "heading ";
  text += compass_name(heading);
  text += '.';

  std::size_t named = 0;
  for (std::size_t i : order) {
    if (named == kSummaryPlacesCount) break;
    const Place& place = area.places[i];
    // Passed over without counting, so addresses and crossings do not use up the places allowed.
    if (place.kind == "address" || place.kind == "crossing") continue;
    // Without an index the list holds the whole area, so the radius must be tested here. The
    // negated form also skips a NaN distance.
    if (!(distance_to(place.point) <= kSummaryPlacesRadiusM)) continue;
    if (is_here(lat, lon, place.point)) {
      text += " At " + place.name + ".";
    } else {
      text += " Near " + place.name + " at " + hour_text(clock_hour(lat, lon, heading, place.point)) +
              " o'clock.";
    }
    ++named;
  }
  return text;
}

// `index` is used unchecked and must be below the number of places. The own label goes first, as
// the second half opens with a comma.
std::string place_label(const Area& area, std::size_t index, double lat, double lon, double heading) {
  return place_own_label(area, index) + place_seen_from(area.places[index], lat, lon, heading);
}

bool is_here(double lat, double lon, const Point& point) {
  return haversine_m(lat, lon, point.lat, point.lon) <= kHereRadiusM;
}

// Has no leading comma, unlike append_seen_at, so it can stand alone.
std::string seen_from(double lat, double lon, double heading, const Point& point) {
  if (is_here(lat, lon, point)) return "here";
  return counted(format_fixed(haversine_m(lat, lon, point.lat, point.lon), 0), "metre", "metres") + " at " +
         hour_text(clock_hour(lat, lon, heading, point)) + " o'clock";
}

std::string place_seen_from(const Place& place, double lat, double lon, double heading) {
  return place_seen_at(place, haversine_m(lat, lon, place.point.lat, place.point.lon), lat, lon, heading);
}

// Takes the distance from the caller, who may already have it from sorting. It must be measured
// from the same position, or the metres and the hour would disagree.
std::string place_seen_at(const Place& place, double distance_m, double lat, double lon, double heading) {
  std::string text;
  append_place_seen_at(text, place, distance_m, lat, lon, heading);
  return text;
}

void append_place_seen_at(std::string& out, const Place& place, double distance_m, double lat, double lon,
                          double heading) {
  append_seen_at(out, distance_m, [&] { return clock_hour(lat, lon, heading, place.point); });
}

// Gives the same wording from a bearing origin and latitude values prepared by the caller, which
// must belong to this place and to the position that distance_m was measured from.
void append_place_seen_at(std::string& out, const Point& place, const LatitudeTrig& place_trig,
                          double distance_m, const BearingFrom& from, double heading) {
  append_seen_at(out, distance_m, [&] { return clock_hour_of_bearing(from.to(place, place_trig), heading); });
}

std::string place_own_label(const Area& area, std::size_t index, const AreaIndex* area_index) {
  const Place& place = area.places[index];
  std::string label = place.name;
  // The stored street comes first and a road search is made only without one. "Cafe Luna" with
  // that street reads "Cafe Luna on Elm Street", while "Elm Street Bakery" already contains it and
  // is left alone.
  if (!place.street.empty()) {
    if (place.name.find(place.street) == std::string::npos) label += " on " + place.street;
  } else if (place.kind != "address" && place.kind != "building") {
    const std::optional<NearestRoadPoint> road =
        area_index != nullptr
            ? area_index->nearest_road_point_within(area, place.point, kLabelRoadRadiusM)
            : nearest_road_point_within(area.roads, place.point.lat, place.point.lon, kLabelRoadRadiusM);
    if (road) label += " near " + road->road->name;
  }
  // Adds the kind only when it tells something new: "yes" is a bare tag value, and a nameless
  // bench is already called "bench", so "bench; bench" is avoided.
  if (!place.kind.empty() && place.kind != "yes" && place.kind != "address" && place.kind != "building" &&
      !ascii_iequals(place.kind, place.name)) {
    label += "; " + place.kind;
  }
  return label;
}

// Leaves out the distance, unlike the labels above. `index` must be valid for `places`.
std::string clock_phrase(std::span<const Place> places, std::size_t index, double lat, double lon,
                         double heading) {
  const Place& place = places[index];
  if (is_here(lat, lon, place.point)) return place.name + ", here";
  return place.name + ", " + hour_text(clock_hour(lat, lon, heading, place.point)) + " o'clock";
}

}  // namespace vl

namespace vl {

namespace {

// The words of a name, lower case, each short form as its full word.
std::vector<std::string> street_words(std::string_view text) {
  // Matches whole words only. "St. John's Road" becomes "street john's road", which does no harm
  // as long as both names compared pass through here.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kShortForms = {{
      {"st", "street"},    {"ave", "avenue"},   {"rd", "road"},      {"blvd", "boulevard"},
      {"dr", "drive"},     {"ln", "lane"},      {"pl", "place"},     {"ct", "court"},
      {"hwy", "highway"},  {"pkwy", "parkway"}, {"sq", "square"},    {"n", "north"},
      {"s", "south"},      {"e", "east"},       {"w", "west"},       {"ne", "northeast"},
      {"nw", "northwest"}, {"se", "southeast"}, {"sw", "southwest"},
  }};
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    std::string word = ascii_lower(text.substr(start, end - start));
    while (!word.empty() && word.back() == '.') word.pop_back();
    // No full word in the table is itself a short form, so going on after a match cannot change
    // the word twice.
    for (const auto& [brief, full] : kShortForms) {
      if (word == brief) word = full;
    }
    // A word made of dots alone is empty by now and is dropped, which keeps the word counts
    // comparable.
    if (!word.empty()) words.push_back(std::move(word));
    i = end;
  }
  return words;
}

// Looks at the first character only, so "12b" counts as a number, and so does "5th".
bool is_house_number(const std::string& word) {
  return !word.empty() && word.front() >= '0' && word.front() <= '9';
}

}  // namespace

// Compares each part between commas as a whole. "12 Elm St., Springfield" says "Elm Street": its
// first part gives 12, elm, street, and without the number it matches. "Old Elm Street" does not,
// as its extra word is no number.
bool name_says_street(std::string_view name, std::string_view street) {
  const std::vector<std::string> wanted = street_words(street);
  // Without this an empty street would match any empty part, such as the one after a trailing
  // comma.
  if (wanted.empty()) return false;
  for (std::size_t from = 0; from <= name.size();) {
    const std::size_t comma = std::min(name.find(',', from), name.size());
    std::vector<std::string> part = street_words(name.substr(from, comma - from));
    from = comma + 1;
    // A number is removed only when there is exactly one word too many, so "5th Avenue" keeps its
    // first word when that is the street asked for, and "12 5th Ave" loses only the 12.
    if (part.size() == wanted.size() + 1) {
      if (is_house_number(part.front())) {
        part.erase(part.begin());
      } else if (is_house_number(part.back())) {
        part.pop_back();
      }
    }
    if (part == wanted) return true;
  }
  return false;
}

}  // namespace vl
