#pragma once

// Google Geocoding: the address at a position, and one result of an
// address search as a search result.

#include <optional>
#include <string>

#include "common/json_value.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"

namespace vl {

inline constexpr char kGeocodePath[] = "/maps/api/geocode/json";

// GET with latlng "{lat:.7},{lon:.7}" and the key as the query parameter `key`.
HttpRequest google_reverse_geocode_request(const GoogleHosts& hosts, const std::string& key, double lat,
                                           double lon);

// The address of the first result of a reply that passed the status check;
// empty when there is none.
AddressContext address_from_geocode_reply(const json::Value& reply);

Result<AddressContext> google_reverse_geocode(WorkerContext& context, double lat, double lon);

// formatted_address at geometry.location; nothing without both.
std::optional<SearchResult> parse_geocode_result(const json::Value& result);

}  // namespace vl
