#pragma once

// The Photon geocoder: where it is asked, for search and reverse lookups,
// the search request and what its reply holds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "map/search_result.hpp"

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

// The search of `query` as typed, at most 50 hits, ranked near `bias` when
// it is a valid point; failing statuses fail.
HttpRequest photon_search_request(std::string_view query, const Point& bias);

// One element of a Photon reply's `features` as a result named by its
// address parts; nothing when its coordinates are unusable or, with
// `house_number`, when its `housenumber` is another text.
std::optional<SearchResult> parse_photon_feature(const std::optional<std::string>& house_number,
                                                 const json::Value& feature);

// A search reply's results, in the reply's order; `house_filtered` when the
// house number alone left out a feature that had a result. Fails as
// "Place search failed: {JSON error}", or "Invalid search response" when the
// body holds no array `features`.
struct PhotonSearchReply {
  std::vector<SearchResult> results;
  bool house_filtered = false;
};
Result<PhotonSearchReply> parse_photon_search_reply(std::string_view body,
                                                    const std::optional<std::string>& house_number);

}  // namespace vl
