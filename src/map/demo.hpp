#pragma once

// The built-in fictional demo neighbourhood, and what every map is given
// when it comes into use: the final kind and category of places whose kind
// is the bare "yes" or "address", and names for the nameless.

#include "map/records.hpp"

namespace vl {

inline constexpr double kDemoCenterLat = 47.6;
inline constexpr double kDemoCenterLon = -122.33;
inline constexpr double kDemoRadiusM = 1000.0;

// Two crossing streets, a cafe, a car-repair shop and a park, built from the
// embedded Overpass reply by the same builder as downloaded neighbourhoods.
Area demo_area();

// The embedded reply text itself.
std::string_view demo_overpass_reply();

// Places of kind exactly "yes" or "address": a name starting with an ASCII
// digit makes an address point (group "Addresses", no street), any other
// name a building in "Other places". A road or place without a name is named
// by its kind in words, as the builder names them ("footway", "cafe"; "road"
// or "place" without one). Everything else is left as it is.
Area normalize_area_places(Area area);

}  // namespace vl
