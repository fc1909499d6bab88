#pragma once

// Where the Photon geocoder is asked, for search and reverse lookups.

#include <string>
#include <string_view>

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

}  // namespace vl
