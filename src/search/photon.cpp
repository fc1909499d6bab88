/*
 * Makes the addresses and the search query for the Photon geocoder and turns its JSON replies into
 * results. The search and reverse addresses share one base, so a changed setting moves both. On
 * the way back, parse_photon_search_reply hands each element of the features array to
 * parse_photon_feature, which wants a usable point and, if one is given, the right house number.
 * An element that does not qualify is left out without failing the reply.
 */
#include "search/photon.hpp"

#include <cstdlib>
#include <optional>

#include "common/failure_text.hpp"
#include "common/json_reader.hpp"
#include "common/unicode_text.hpp"
#include "data/system.hpp"
#include "search/reverse_lookup.hpp"

namespace vl {

namespace {

constexpr char kPhotonLimit[] = "50";
constexpr char kInvalidSearchResponse[] = "Invalid search response";

const json::Value& properties_of(const json::Value& feature) {
  // Static because a reference to it is returned. A feature without properties thus reads as one
  // with no address parts and can still give a result, with an empty name.
  static const json::Value kNone{json::Object{}};
  const json::Value* p = feature.find("properties");
  return p && p->is_object() ? *p : kNone;
}

}  // namespace

std::string photon_search_url() {
  if (auto value = environment_text(kPhotonUrlVariable)) return *value;
  return kDefaultPhotonUrl;
}

std::string photon_reverse_url(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  constexpr std::string_view kApi = "/api";
  // The slashes had to go first: "/api/" would not match this suffix, while "/api" does and ends
  // up as "/reverse".
  if (base.size() >= kApi.size() && base.substr(base.size() - kApi.size()) == kApi)
    base.remove_suffix(kApi.size());
  std::string url(base);
  url += "/reverse";
  return url;
}

std::optional<Point> photon_feature_point(const json::Value& feature) {
  const json::Value* geometry = feature.find("geometry");
  const json::Value* coordinates = geometry ? geometry->find("coordinates") : nullptr;
  const json::Array* c = coordinates ? coordinates->as_array() : nullptr;
  // The two reads below need two elements; further ones, such as an altitude, are ignored.
  if (c == nullptr || c->size() < 2) return std::nullopt;
  auto lat = (*c)[1].to_double();
  auto lon = (*c)[0].to_double();
  if (!lat || !lon) return std::nullopt;
  Point p{*lat, *lon};
  if (!is_valid(p)) return std::nullopt;
  return p;
}

std::optional<std::string> photon_text_property(const json::Value* properties, std::string_view key) {
  const json::Value* v = properties ? properties->find(key) : nullptr;
  const std::string* text = v ? v->as_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return without_control_characters(*text);
}

HttpRequest photon_search_request(std::string_view query, const Point& bias) {
  HttpRequest request;
  request.url = photon_search_url();
  request.query = {{"q", std::string(query)}};
  // The geocoder ranks what lies near the user first.
  if (is_valid(bias)) {
    // plain_decimal never writes an exponent, so 0.00001 is sent as such and not as 1e-05.
    request.query.push_back({"lat", plain_decimal(bias.lat)});
    request.query.push_back({"lon", plain_decimal(bias.lon)});
  }
  request.query.push_back({"limit", kPhotonLimit});
  request.check_status = true;
  return request;
}

std::optional<SearchResult> parse_photon_feature(const std::optional<std::string>& house_number,
                                                 const json::Value& feature) {
  std::optional<Point> point = photon_feature_point(feature);
  if (!point) return std::nullopt;
  const json::Value& properties = properties_of(feature);
  std::optional<std::string> house = photon_text_property(&properties, "housenumber");
  // The texts must be identical: for "12", neither "12a" nor a feature without a house number
  // passes.
  if (house_number && (!house || *house != *house_number)) return std::nullopt;

  std::vector<std::string> parts;
  if (house) parts.push_back(std::move(*house));
  // The order of the keys is the order in the name, and a part equal to an earlier one is skipped.
  // House number 12 with street and name both "High Street" and city "Oldtown" gives "12, High
  // Street, Oldtown".
  for (const char* key : {"street", "name", "city", "state", "country"}) {
    std::optional<std::string> part = photon_text_property(&properties, key);
    if (!part) continue;
    bool repeated = false;
    for (const std::string& p : parts) repeated = repeated || p == *part;
    if (!repeated) parts.push_back(std::move(*part));
  }
  SearchResult result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.name += ", ";
    result.name += parts[i];
  }
  result.point = *point;
  return result;
}

Result<PhotonSearchReply> parse_photon_search_reply(std::string_view body,
                                                    const std::optional<std::string>& house_number) {
  Result<json::Value> reply = json::parse(body);
  if (!reply) return make_error("Place search failed: " + reply.error());
  const json::Value* features = reply->find("features");
  if (features == nullptr || !features->is_array()) return make_error(kInvalidSearchResponse);

  PhotonSearchReply out;
  for (const json::Value& feature : *features->as_array()) {
    if (auto result = parse_photon_feature(house_number, feature)) {
      out.results.push_back(std::move(*result));
    } else if (house_number && parse_photon_feature(std::nullopt, feature)) {
      // The second parse, without the house number, tells the two reasons apart: a feature with
      // unusable coordinates fails again and does not set the flag. search_places uses the flag to
      // decide whether an empty answer may be kept.
      out.house_filtered = true;
    }
  }
  return out;
}

}  // namespace vl
