#pragma once

// Where the Photon geocoder is asked, for search and reverse lookups.

#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.hpp"
#include "common/point.hpp"

namespace vl {

inline constexpr char kPhotonUrlVariable[] = "VANTERLOOK_PHOTON_URL";
inline constexpr char kDefaultPhotonUrl[] = "https://photon.komoot.io/api/";

// The search endpoint, read anew at every call: VANTERLOOK_PHOTON_URL
// unchanged (an empty value included) when it is set and valid Unicode, else
// the default.
std::string photon_search_url();

// The reverse endpoint under a search base: every trailing "/" removed, then
// one trailing "/api" (exact letter case), then "/reverse".
std::string photon_reverse_url(std::string_view base);

// A feature's position: longitude at 0 and latitude at 1 of its geometry's
// coordinates, both numbers, forming a valid point; none otherwise.
std::optional<Point> photon_feature_point(const json::Value& feature);

// A text property of a feature's properties, without control characters;
// none when absent or not text.
std::optional<std::string> photon_text_property(const json::Value* properties, std::string_view key);

}  // namespace vl
