#pragma once

// The neighbourhood builder: the text of an Overpass reply (or of Soundscape
// tiles rewritten into one, or the built-in demo) to an Area.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "map/records.hpp"

namespace vl {

// The tag keys whose value names a place's kind, in priority order.
inline constexpr std::string_view poi_keys[] = {
    "amenity",          "shop",     "tourism", "leisure",  "railway", "office",   "healthcare", "craft",
    "public_transport", "historic", "natural", "waterway", "landuse", "building",
};

// Roads (highway ways with valid geometry), places within `radius_m` of the
// centre and signalized crossings, each in reply order; version 5. Fails with
// the JSON reader's text, or "Map server returned incomplete data: {remark}".
Result<Area> area_from_overpass(std::string name, double lat, double lon, double radius_m,
                                std::string_view reply);

// The speed limit of a `maxspeed` tag in km/h ("50", "30 km/h", "20 mph"),
// when it reads as a number from 5 to 160 inclusive.
std::optional<double> parse_maxspeed_kmh(std::string_view value);

// A plain decimal number: optional sign, digits with an optional point,
// optional exponent; nothing else, no white space. A value beyond the range
// of a double does not parse.
std::optional<double> parse_decimal(std::string_view text);

// A tag value in words, as a nameless road or place is named: "living_street"
// reads "living street".
std::string underscores_to_spaces(std::string text);

// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vl
