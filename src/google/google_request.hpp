#pragma once

// What every Google operation shares: the key on a request, sending it and
// turning every way it can fail into one sentence, the status check of
// Geocoding replies and the reading of a position.
//
// Google requests follow no redirect: the key would travel with it, so a
// redirect is reported like any other status that is not a success.

#include <optional>
#include <string>
#include <string_view>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"

namespace vl {

// The service labels inside the failure texts.
inline constexpr char kNeighborhoodLookupLabel[] = "neighborhood lookup";
inline constexpr char kPlaceSearchLabel[] = "place search";
inline constexpr char kAddressLookupLabel[] = "address lookup";
inline constexpr char kAddressSearchLabel[] = "address search";
inline constexpr char kRouteLabel[] = "route";

inline constexpr char kGoogleStatusHint[] = "Check the API key, enabled APIs, billing, and quota.";
inline constexpr char kGeocodingHint[] = "check that Geocoding API is enabled for this key";

// The request with the header X-Goog-Api-Key set to the key, unchanged.
HttpRequest set_google_key_header(HttpRequest request, const std::string& key);

// Sends one fully built request and returns its body as JSON, or one of
// "Google {label} failed: {}", "Google {label} returned invalid JSON: {}",
// "Google {label} failed ({status}): {message or hint}". A status outside
// 200..299 always gives the last form, whatever the body holds. A server's
// message is cut to keep the sentence within 300 characters.
Result<json::Value> send_google_request(const HttpClient& client, HttpRequest request,
                                        std::string_view label);

// OK and ZERO_RESULTS pass; any other status gives
// "Google Geocoding returned {status}: {error_message or hint}".
Status check_geocode_status(const json::Value& reply);

// "Google Geocoding refused the address lookup: {status}." for a reply
// that did not pass the status check.
std::string geocode_refusal_sentence(const json::Value& reply);

// The members `latitude` and `longitude` as a valid position.
std::optional<Point> read_google_location(const json::Value* object);

// Compact JSON with the members of every object in ascending byte order.
std::string google_json_body(json::Value body);

// The member's string, or nullptr when it is missing or of another kind.
const std::string* google_string(const json::Value* object, std::string_view key);
// A text of the reply that is spoken (a name, an address, an instruction):
// the member's string without control characters, or none.
std::optional<std::string> google_text(const json::Value* object, std::string_view key);

}  // namespace vl
