/*
 * Answers a typed query with places or addresses found through Google. google_place_search chooses
 * the way: a leading digit tries Geocoding first, and an empty answer there, like any other query,
 * goes on to the text search. The text search asks again with growing circles around the bias
 * point, gathers distinct hits inside them and sorts them by distance. An error at any stage ends
 * the search, even if an earlier circle had found something.
 */
#include "google/google_search.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <utility>

#include "common/ascii.hpp"
#include "common/format.hpp"
#include "google/google_geocoding.hpp"
#include "google/google_key.hpp"
#include "google/google_places.hpp"
#include "google/google_request.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace {

// IEEE total order of doubles as an integer order.
std::int64_t total_order_key(double d) {
  // Negative doubles have the sign bit set and grow in magnitude with their bits, so their other
  // 63 bits are flipped to reverse them: -0.0 becomes -1, just below +0.0 at 0. NaN gets a fixed
  // place too, where a plain comparison of doubles would break the sort's ordering rule.
  const auto bits = std::bit_cast<std::int64_t>(d);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

// Identifies a hit across searches, as a wider circle can return places a narrower one already
// gave. Six decimals of a degree are about 0.1 m of latitude, so two branches of the same name
// stay apart.
std::string result_key(const SearchResult& r) {
  return r.name + ":" + format_fixed(r.point.lat, 6) + ":" + format_fixed(r.point.lon, 6);
}

// A result that names a street, a building or a spot on it; a town, a
// region or a postcode that Geocoding makes of "75techstore" is none. A
// result without types is taken as the address it was asked for.
bool is_address_result(const json::Value& result) {
  const json::Value* types = result.find("types");
  if (types == nullptr || !types->is_array()) return true;
  for (const json::Value& type : *types->as_array()) {
    const std::string* name = type.as_string();
    if (name == nullptr) continue;
    for (std::string_view address_type :
         {"street_address", "premise", "subpremise", "route", "intersection", "plus_code"}) {
      if (*name == address_type) return true;
    }
  }
  return false;
}

Result<std::vector<SearchResult>> address_search(WorkerContext& context, const std::string& key,
                                                 std::string_view query) {
  Result<json::Value> reply = send_google_request(
      *context.client, google_address_search_request(context.google_hosts, key, query), kAddressSearchLabel);
  if (!reply) return make_error(reply.error());
  // ZERO_RESULTS passes here, but the reply must still hold a results array, which may be empty.
  if (Status status = check_geocode_status(*reply); !status) return make_error(status.error());
  const json::Value* results = reply->find("results");
  if (results == nullptr || !results->is_array()) return make_error("Invalid Google address response");
  std::vector<SearchResult> found;
  const json::Array& list = *results->as_array();
  // The limit counts results looked at, not results accepted, so rejected ones use it up too.
  for (std::size_t i = 0; i < list.size() && i < kAddressResultsExamined; ++i) {
    if (!is_address_result(list[i])) continue;
    if (std::optional<SearchResult> result = parse_geocode_result(list[i]))
      found.push_back(std::move(*result));
  }
  return found;
}

Result<std::vector<SearchResult>> text_search(WorkerContext& context, const std::string& key,
                                              std::string_view query, std::string_view trimmed,
                                              const Point& bias) {
  // The spaces on both sides matter: "Pizza IN Rome" matches, "Holiday Inn" does not. Such a query
  // is sent once with the widest circle, and its hits are returned in the reply's order, without
  // distance filter or sorting.
  const bool single = ascii_lower(trimmed).find(" in ") != std::string::npos;
  std::vector<double> radii(std::begin(kTextSearchRadiiM), std::end(kTextSearchRadiiM));
  if (single) radii = {kWidestRadiusM};

  std::set<std::string> taken;
  std::vector<SearchResult> near;
  std::vector<SearchResult> far;
  for (double radius : radii) {
    Result<json::Value> reply = send_google_request(
        *context.client, google_text_search_request(context.google_hosts, key, query, bias, radius),
        kPlaceSearchLabel);
    if (!reply) return make_error(reply.error());
    std::vector<SearchResult> hits;
    if (const json::Value* places = reply->find("places"); places && places->is_array()) {
      for (const json::Value& place : *places->as_array()) {
        if (std::optional<SearchResult> hit = parse_place_result(place)) hits.push_back(std::move(*hit));
      }
    }
    // A place named "... in ..." is asked for where it is, not near here.
    if (single) return hits;
    for (SearchResult& hit : hits) {
      const double d = haversine_m(bias, hit.point);
      // The circle is only a bias, so hits may lie outside it. One 3 km away is passed over in the
      // 1000 m round and taken in the 5000 m round if it is returned again. Beyond the widest
      // circle no later round follows, so those hits are set aside as far.
      if (d <= radius) {
        if (taken.insert(result_key(hit)).second) near.push_back(std::move(hit));
      } else if (radius == kWidestRadiusM) {
        far.push_back(std::move(hit));
      }
    }
    // Counts the distinct hits of all rounds so far, not just this one.
    if (near.size() >= kEnoughNearbyResults) break;
  }
  // Far hits are used only when no round found anything within its circle; the two lists are never
  // mixed.
  std::vector<SearchResult> answer = near.empty() ? std::move(far) : std::move(near);
  sort_results_nearest_first(answer, bias);
  return answer;
}

}  // namespace

HttpRequest google_address_search_request(const GoogleHosts& hosts, const std::string& key,
                                          std::string_view query) {
  HttpRequest request;
  request.url = hosts.geocoding + kGeocodePath;
  // Geocoding takes the key as a query parameter here, where the Places request carries it in a
  // header.
  request.query = {{"address", std::string(query)}, {"key", key}};
  return request;
}

HttpRequest google_text_search_request(const GoogleHosts& hosts, const std::string& key,
                                       std::string_view query, const Point& bias, double radius_m) {
  json::Value circle = json::Object{
      {"center", json::Object{{"latitude", bias.lat}, {"longitude", bias.lon}}},
      {"radius", radius_m},
  };
  json::Object body = {
      {"locationBias", json::Object{{"circle", std::move(circle)}}},
      {"pageSize", 20},
      {"textQuery", std::string(query)},
  };
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = hosts.places + kTextSearchPath;
  request = set_google_key_header(std::move(request), key);
  request.headers.push_back({"X-Goog-FieldMask", kTextSearchFieldMask, false});
  request.set_json_body(google_json_body(std::move(body)));
  return request;
}

Result<std::vector<SearchResult>> google_place_search(WorkerContext& context, std::string_view query,
                                                      const Point& bias) {
  Result<std::string> key = load_google_key();
  if (!key) return make_error(key.error());
  // Trimmed only to decide the way; both searches send the query as typed.
  const std::string_view trimmed = trim_unicode_space(query);
  if (!trimmed.empty() && trimmed.front() >= '0' && trimmed.front() <= '9') {
    Result<std::vector<SearchResult>> addresses = address_search(context, *key, query);
    // A name that begins with a digit ("7-Eleven") is no address: the
    // places are asked for it instead.
    if (!addresses || !addresses->empty()) return addresses;
  }
  return text_search(context, *key, query, trimmed, bias);
}

void sort_results_nearest_first(std::vector<SearchResult>& results, const Point& bias) {
  // Each distance is worked out once and stored beside its result, instead of anew in every
  // comparison. The results are moved out and back, so the vector keeps its size.
  std::vector<std::pair<std::int64_t, SearchResult>> keyed;
  keyed.reserve(results.size());
  for (SearchResult& r : results)
    keyed.emplace_back(total_order_key(haversine_m(bias, r.point)), std::move(r));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < results.size(); ++i) results[i] = std::move(keyed[i].second);
}

}  // namespace vl
