/*
 * Builds the reverse geocoding request, sends it and reads Google's reply into an address, and
 * turns a single geocoding result into a search result. The lookup runs key, request, status check
 * and parsing in that order, and the first failure ends it. Request building and parsing stand
 * apart from the sending, so the places code can reuse them with its own key and its own handling
 * of a refusal.
 */
#include "google/google_geocoding.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/format.hpp"
#include "google/google_key.hpp"
#include "google/google_request.hpp"

namespace vl {

namespace {

// geometry.location holds `lat` and `lng`, read by the rule of every
// Google position.
std::optional<Point> geometry_location(const json::Value& result) {
  // Each level may be absent, so the lookup goes step by step and a gap anywhere gives no point.
  const json::Value* geometry = result.find("geometry");
  const json::Value* location = geometry ? geometry->find("location") : nullptr;
  if (location == nullptr) return std::nullopt;
  const json::Value* lat = location->find("lat");
  const json::Value* lng = location->find("lng");
  if (lat == nullptr || lng == nullptr) return std::nullopt;
  // Geocoding says lat and lng where the shared reader expects latitude and longitude. Renaming
  // the two members lets that reader apply its checks here as well.
  const json::Value renamed = json::Object{{"latitude", *lat}, {"longitude", *lng}};
  return read_google_location(&renamed);
}

bool has_type(const json::Array& types, std::string_view wanted) {
  for (const json::Value& t : types) {
    if (const std::string* s = t.as_string(); s && *s == wanted) return true;
  }
  return false;
}

}  // namespace

HttpRequest google_reverse_geocode_request(const GoogleHosts& hosts, const std::string& key, double lat,
                                           double lon) {
  HttpRequest request;
  request.url = hosts.geocoding + kGeocodePath;
  request.query = {{"latlng", format_fixed(lat, 7) + "," + format_fixed(lon, 7)}, {"key", key}};
  return request;
}

AddressContext address_from_geocode_reply(const json::Value& reply) {
  AddressContext address;
  const json::Value* results = reply.find("results");
  // A missing, mistyped or empty result list gives an empty address, not an error, so a caller has
  // to check the status first to tell a refusal from a place without an address.
  if (results == nullptr || !results->is_array() || results->as_array()->empty()) return address;
  const json::Value& first = results->as_array()->front();
  address.address_point = geometry_location(first);

  const json::Value* components = first.find("address_components");
  if (components == nullptr || !components->is_array()) return address;
  // The town is named `locality` where there is one; London is only a
  // postal town and Brooklyn a sublocality of New York.
  constexpr std::array<std::string_view, 4> kTownTypes = {"locality", "postal_town", "sublocality_level_1",
                                                          "sublocality"};
  // Starts one past the last valid rank, so the first town component found is accepted whatever
  // its type.
  std::size_t town_rank = kTownTypes.size();
  for (const json::Value& component : *components->as_array()) {
    const std::string name = google_text(&component, "long_name").value_or(std::string());
    const json::Value* types = component.find("types");
    if (types == nullptr || !types->is_array() || types->as_array()->empty()) continue;
    const json::Array& list = *types->as_array();
    // A component fills at most one field: the first matching branch takes it, even when its types
    // would fit a later one.
    if (has_type(list, "street_number")) {
      address.house = name;
    } else if (has_type(list, "route")) {
      // The list order is the preference, so a component carrying both sublocality types ranks as
      // sublocality_level_1, which is 2.
      address.street = name;
    } else if (const auto town = std::find_if(kTownTypes.begin(), kTownTypes.end(),
                                              [&](std::string_view t) { return has_type(list, t); });
               town != kTownTypes.end()) {
      const auto rank = static_cast<std::size_t>(town - kTownTypes.begin());
      // A lower rank wins whatever the order in the reply. Brooklyn as sublocality_level_1 has
      // rank 2 and is replaced by a later locality of rank 0, after which a postal_town of rank 1
      // changes nothing. At equal rank the later component wins.
      if (rank <= town_rank) {
        town_rank = rank;
        address.city = name;
      }
    } else if (has_type(list, "administrative_area_level_1")) {
      address.state = name;
    } else if (has_type(list, "country")) {
      address.country = name;
    }
  }
  return address;
}

Result<AddressContext> google_reverse_geocode(WorkerContext& context, double lat, double lon) {
  Result<std::string> key = load_google_key();
  if (!key) return make_error(key.error());
  Result<json::Value> reply = send_google_request(
      *context.client, google_reverse_geocode_request(context.google_hosts, *key, lat, lon),
      kAddressLookupLabel);
  if (!reply) return make_error(reply.error());
  // A reply can arrive intact and still carry a refusal in its body, which parsing alone would
  // turn into an empty address.
  if (Status status = check_geocode_status(*reply); !status) return make_error(status.error());
  return address_from_geocode_reply(*reply);
}

std::optional<SearchResult> parse_geocode_result(const json::Value& result) {
  std::optional<std::string> name = google_text(&result, "formatted_address");
  if (!name) return std::nullopt;
  std::optional<Point> point = geometry_location(result);
  if (!point) return std::nullopt;
  return SearchResult{std::move(*name), *point};
}

}  // namespace vl
