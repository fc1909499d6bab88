/*
 * Turns the text of a map reply into an Area. area_from_overpass parses the reply, refuses one
 * that carries a remark, and hands each element either to make_road or to add_place. make_road
 * moves the nodes and geometry out of the element, while add_place picks a kind from the tags,
 * finds a position, drops what lies outside the radius and only then builds the Place. The number
 * and white space helpers serve the speed limit and the address names.
 */
#include "map/overpass.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "common/ascii.hpp"
#include "common/failure_text.hpp"
#include "map/categories.hpp"
#include "map/geodesy.hpp"

namespace vl {

namespace {

using Tags = std::map<std::string, std::string>;

// The pointer reaches into the map and lasts only while that entry does. Null means the key is
// absent, which differs from a key present with an empty value.
const std::string* tag(const Tags& tags, const char* key) {
  const auto it = tags.find(key);
  return it == tags.end() ? nullptr : &it->second;
}

bool has(const Tags& tags, const char* key) { return tags.contains(key); }
bool non_empty(const Tags& tags, const char* key) {
  const std::string* v = tag(tags, key);
  return v && !v->empty();
}
bool tag_is(const Tags& tags, const char* key, std::string_view value) {
  const std::string* v = tag(tags, key);
  return v && *v == value;
}
std::string tag_or_empty(const Tags& tags, const char* key) {
  const std::string* v = tag(tags, key);
  return v ? *v : std::string();
}

// Decodes one UTF-8 character at `i` (the text came through the JSON reader,
// so it is valid UTF-8); returns its code point and advances `len`.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  // The first byte gives the length. For E3 80 80, n is 3, the first byte leaves 3, and two steps
  // of six bits give 0x3000.
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  // A character cut off by the end counts as one unknown byte, so nothing is read past the text
  // and the calling loops still advance.
  if (i + n > s.size()) {
    len = 1;
    return 0xFFFD;
  }
  char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  len = n;
  return c;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_geometry(const std::vector<Point>& geometry) {
  return geometry.size() >= 2 &&
         std::all_of(geometry.begin(), geometry.end(), [](const Point& p) { return is_valid(p); });
}

Road make_road(Element& e) {
  Road road;
  // Stays valid below because only nodes and geometry are moved out of the element. The caller has
  // checked that the tag exists, otherwise at() would throw.
  const std::string& highway = e.tags.at("highway");
  road.name = non_empty(e.tags, "name") ? e.tags.at("name") : underscores_to_spaces(highway);
  road.nodes = std::move(e.nodes);
  road.points = std::move(e.geometry);
  road.highway = highway;
  road.maxspeed_kmh = parse_maxspeed_kmh(tag_or_empty(e.tags, "maxspeed"));
  remove_control_characters(road.name);
  return road;
}

// The place steps: appends the element as a place unless a step skips it.
void add_place(Area& area, Element& e) {
  const Tags& tags = e.tags;
  std::string kind;
  bool found = false;
  // The first key present wins, even with an empty value: amenity=cafe with building=yes is a
  // cafe.
  for (std::string_view key : poi_keys) {
    const auto it = tags.find(std::string(key));
    if (it != tags.end()) {
      kind = it->second;
      found = true;
      break;
    }
  }
  if (!found) {
    if (tag_is(tags, "highway", "crossing")) {
      kind = "crossing";
    } else if (has(tags, "addr:housenumber")) {
      kind = "address";
    } else {
      return;
    }
  }

  Point position;
  if (e.center) {
    position = *e.center;
  } else if (e.lat && e.lon) {
    position = {*e.lat, *e.lon};
  } else {
    return;
  }
  if (!is_valid(position)) return;
  // A NaN distance fails the comparison and is skipped.
  if (!(haversine_m(area.center.lat, area.center.lon, position.lat, position.lon) <= area.radius)) return;

  // Noted before the naming rules below, so a signalized crossing is kept even if one of them
  // skips the place.
  if (kind == "crossing" &&
      (tag_is(tags, "crossing", "traffic_signals") || tag_is(tags, "crossing:signals", "yes"))) {
    area.signalized_crossings.push_back(position);
  }

  // With building=yes as the kind, a house number and no name makes an address, and a name makes a
  // building.
  const bool building_is_kind = tag_is(tags, "building", kind);
  if (non_empty(tags, "addr:housenumber") && !non_empty(tags, "name") &&
      (kind == "address" || building_is_kind)) {
    kind = "address";
  } else if (building_is_kind) {
    kind = "building";
  }

  // The test is on the tags, not on the kind, so a nameless amenity=parking that also has
  // building=yes is skipped too.
  if ((has(tags, "natural") || has(tags, "waterway") || has(tags, "landuse") || has(tags, "building")) &&
      !non_empty(tags, "name") && !non_empty(tags, "addr:housenumber")) {
    return;
  }

  Place place;
  if (non_empty(tags, "name")) {
    place.name = tags.at("name");
  } else {
    // A number without a street gives "12 ", trimmed to "12". With neither, only the space is
    // left, the trim empties it and the kind names the place.
    const std::string address =
        tag_or_empty(tags, "addr:housenumber") + " " + tag_or_empty(tags, "addr:street");
    const std::string_view trimmed = trim_unicode_space(address);
    place.name = trimmed.empty() ? underscores_to_spaces(kind) : std::string(trimmed);
  }
  place.kind = underscores_to_spaces(kind);
  // An address already has its street in the name, so it is not stored a second time.
  place.street = kind == "address" ? std::string() : tag_or_empty(tags, "addr:street");
  place.point = position;
  // Looked up with the raw kind, underscores kept, and not with the words stored in place.kind.
  place.group = std::string(osm_place_group(kind, tags));
  place.wikipedia = tag_or_empty(tags, "wikipedia");
  place.wikidata = tag_or_empty(tags, "wikidata");
  place.description = tag_or_empty(tags, "description");
  for (std::string* text : {&place.name, &place.kind, &place.street, &place.description}) {
    remove_control_characters(*text);
  }
  area.places.push_back(std::move(place));
}

}  // namespace

// Scans forward only, since characters vary in length. " a b " gives begin 1 and end 4, so "a b";
// text of white space alone gives an empty view. The result points into `text`.
std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t len = 0;
  while (begin < text.size() && is_unicode_space(decode_at(text, begin, len))) begin += len;
  std::size_t end = begin;
  // The end of the last character that is not white space.
  for (std::size_t i = begin; i < text.size(); i += len) {
    if (!is_unicode_space(decode_at(text, i, len))) end = i + len;
  }
  return text.substr(begin, end - begin);
}

// The shape is checked by hand first because from_chars would also take "inf" and "nan". "5." and
// ".5" pass.
std::optional<double> parse_decimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits_start = i;
  auto is_digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  std::size_t digits = 0;
  while (is_digit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (is_digit(i)) ++i, ++digits;
  }
  // Turns away "." and a lone sign, and also empty text, which makes the read of text[0] below
  // valid.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!is_digit(i)) return std::nullopt;
    while (is_digit(i)) ++i;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars takes no leading plus; the sign is put back afterwards.
  const bool negative = text[0] == '-';
  const char* first = text.data() + digits_start;
  const char* last = text.data() + text.size();
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return std::nullopt;
  // 1e999 is consumed to the end yet lies out of range, so only the error code tells.
  if (ec != std::errc()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<double> parse_maxspeed_kmh(std::string_view value) {
  const std::string s = ascii_lower(trim_unicode_space(value));
  std::string_view number = s;
  double factor = 1.0;
  if (number.ends_with("mph")) {
    number = trim_unicode_space(number.substr(0, number.size() - 3));
    factor = 1.609344;
  } else if (number.ends_with("km/h")) {
    number = trim_unicode_space(number.substr(0, number.size() - 4));
  } else if (number.ends_with("kph")) {
    number = trim_unicode_space(number.substr(0, number.size() - 3));
  }
  const std::optional<double> parsed = parse_decimal(number);
  if (!parsed) return std::nullopt;
  const double v = *parsed * factor;
  // The range applies after conversion: "20 mph" gives 32.18688, while "100 mph" gives 160.9344
  // and is refused.
  if (v >= 5.0 && v <= 160.0) return v;
  return std::nullopt;
}

std::string underscores_to_spaces(std::string s) {
  std::replace(s.begin(), s.end(), '_', ' ');
  return s;
}

Result<Area> area_from_overpass(std::string name, double lat, double lon, double radius_m,
                                std::string_view reply) {
  Result<Response> response = read_response(reply);
  if (!response) return make_error(response.error());
  // A remark fails the whole reply, even when it also holds elements, so a partial map is not
  // taken for a full one.
  if (response->remark) {
    return make_error(failure_sentence("Map server returned incomplete data: ", *response->remark));
  }

  Area area;
  area.name = std::move(name);
  area.version = 5;
  area.center = {lat, lon};
  area.radius = radius_m;
  for (Element& e : response->elements) {
    // A highway element without a usable line, such as a crossing node, goes on to the place
    // steps.
    if (has(e.tags, "highway") && is_valid_geometry(e.geometry)) {
      area.roads.push_back(make_road(e));
    } else {
      add_place(area, e);
    }
  }
  return area;
}

}  // namespace vl
