/*
 * Fetches the places around a point from Google and reads them into an area, sorted by distance
 * and with a street name where one can be had. An unrestricted search comes first, and when its
 * reply is full, further searches by type add what it had no room for. All replies of one fetch
 * pass through the same list and the same set of seen places, so a place found twice is kept once.
 * The same name and location readers also serve single results of a place search.
 */
#include "google/google_places.hpp"

#include <algorithm>

#include "common/format.hpp"
#include "google/google_geocoding.hpp"
#include "google/google_key.hpp"
#include "google/google_request.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl {

namespace {

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string underscores_to_spaces(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// Stands in for the id of a place that has none. Six decimals are about 0.1 m of latitude, so only
// the same name at practically the same spot counts as a duplicate, as with
// "Cafe:51.500000:-0.120000".
std::string position_key(std::string_view name, const Point& p) {
  std::string key(name);
  key += ':';
  key += format_fixed(p.lat, 6);
  key += ':';
  key += format_fixed(p.lon, 6);
  return key;
}

}  // namespace

// Each inner list becomes one follow-up search with a result limit of its own, so a street full of
// restaurants cannot crowd out the shops or the stations. The static table is built on first use
// and the reference stays valid afterwards.
const std::vector<std::vector<std::string>>& nearby_follow_up_types() {
  static const std::vector<std::vector<std::string>> kTypes = {
      {"restaurant", "cafe", "coffee_shop", "fast_food_restaurant", "bakery", "bar"},
      {"store", "supermarket", "convenience_store", "shopping_mall", "grocery_store", "pharmacy", "bank"},
      {"park", "tourist_attraction", "museum", "library", "school", "university", "bus_station",
       "train_station", "hospital"},
  };
  return kTypes;
}

HttpRequest google_nearby_request(const GoogleHosts& hosts, const std::string& key, const Point& center,
                                  const std::vector<std::string>* types) {
  json::Object body;
  // A null list leaves the type filter out altogether, which asks for places of every type.
  if (types != nullptr) {
    json::Array list;
    for (const std::string& type : *types) list.emplace_back(type);
    body.push_back({"includedTypes", std::move(list)});
  }
  json::Value circle = json::Object{
      {"center", json::Object{{"latitude", center.lat}, {"longitude", center.lon}}},
      {"radius", kGoogleNeighborhoodRadiusM},
  };
  body.push_back({"locationRestriction", json::Object{{"circle", std::move(circle)}}});
  body.push_back({"maxResultCount", static_cast<int>(kNearbyMaxResults)});
  // Ranking by distance means that the result limit cuts off the farthest places, not the less
  // popular ones.
  body.push_back({"rankPreference", "DISTANCE"});

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = hosts.places + kNearbySearchPath;
  request = set_google_key_header(std::move(request), key);
  // The Places API answers only with the fields named in this mask, so a field newly read by the
  // parser has to be in it too.
  request.headers.push_back({"X-Goog-FieldMask", kNearbyFieldMask, false});
  request.set_json_body(google_json_body(std::move(body)));
  return request;
}

Result<json::Value> google_search_nearby(const WorkerContext& context, const std::string& key,
                                         const Point& center, const std::vector<std::string>* types) {
  return send_google_request(*context.client, google_nearby_request(context.google_hosts, key, center, types),
                             kNeighborhoodLookupLabel);
}

// The tests run in order and the first match decides. The substring tests catch whole families, so
// fast_food_restaurant is food and convenience_store is shopping without being listed, while the
// listed words must match in full.
std::string_view google_place_group(std::string_view type) {
  if (contains(type, "restaurant") || is_one_of(type, {"bar", "cafe", "bakery", "food_court", "coffee_shop"}))
    return "Food and drink";
  if (contains(type, "store") || is_one_of(type, {"bank", "pharmacy", "shopping_mall"}))
    return "Shopping and services";
  if (contains(type, "station") || contains(type, "stop")) return "Transit";
  if (is_one_of(type, {"park", "museum", "art_gallery", "historical_place", "tourist_attraction"}))
    return "Sights and outdoors";
  if (is_one_of(type, {"doctor", "dentist", "hospital"})) return "Healthcare";
  if (is_one_of(type, {"school", "library", "university"})) return "Community";
  return "Other places";
}

// The address stands in for a missing display name, so a place is dropped for want of a name only
// when it has neither.
std::optional<std::string> read_place_name(const json::Value& place) {
  if (std::optional<std::string> text = google_text(place.find("displayName"), "text")) return text;
  return google_text(&place, "formattedAddress");
}

void parse_google_places(const json::Value& reply, std::vector<Place>& places, SeenPlaces& seen) {
  const json::Value* list = reply.find("places");
  if (list == nullptr || !list->is_array()) return;
  for (const json::Value& element : *list->as_array()) {
    std::optional<std::string> name = read_place_name(element);
    std::optional<Point> point = read_google_location(element.find("location"));
    if (!name || !point) continue;
    const std::string* id = google_string(&element, "id");
    // Marked as seen only once name and point are known, so an incomplete entry does not block a
    // complete one with the same id later. The first entry wins over its repeats.
    if (!seen.insert(id ? *id : position_key(*name, *point)).second) continue;

    // The group is chosen from the raw type, since its word lists use underscores; the spoken kind
    // gets spaces. A place without a type becomes "place" in the group "Other places".
    const std::string type = google_text(&element, "primaryType").value_or("place");
    Place place;
    place.name = std::move(*name);
    place.kind = underscores_to_spaces(type);
    place.point = *point;
    place.group = std::string(google_place_group(type));
    if (std::optional<std::string> address = google_text(&element, "formattedAddress"))
      place.description = std::move(*address);
    places.push_back(std::move(place));
  }
}

std::optional<SearchResult> parse_place_result(const json::Value& place) {
  std::optional<std::string> name = read_place_name(place);
  if (!name) return std::nullopt;
  const std::optional<std::string> address = google_text(&place, "formattedAddress");
  // Skips the address when it already serves as the name, which would otherwise be said twice.
  // "City Museum" at "1 High Street" becomes "City Museum, 1 High Street".
  if (address && !address->empty() && *address != *name) *name += ", " + *address;
  std::optional<Point> point = read_google_location(place.find("location"));
  if (!point) return std::nullopt;
  return SearchResult{std::move(*name), *point};
}

void sort_places_nearest_first(std::vector<Place>& places, const Point& center) {
  std::vector<std::pair<double, Place>> keyed;
  keyed.reserve(places.size());
  // The distance is worked out once per place rather than at each comparison. Moving in the same
  // call is sound because the distance is computed before the pair is built from the place.
  for (Place& p : places) keyed.emplace_back(haversine_m(center, p.point), std::move(p));
  // Stable, so places at equal distance keep the order in which the replies brought them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < places.size(); ++i) places[i] = std::move(keyed[i].second);
}

// Only a missing key or a failed first search fails the whole fetch; later failures still return
// the places found. The key is loaded once and used for all requests of this fetch.
Result<Area> fetch_google_neighborhood(WorkerContext& context, const NeighborhoodTarget& target) {
  Result<std::string> key = load_google_key();
  if (!key) return make_error(key.error());
  Result<json::Value> first = google_search_nearby(context, *key, target.point, nullptr);
  if (!first) return make_error(first.error());

  std::vector<Place> places;
  SeenPlaces seen;
  parse_google_places(*first, places, seen);
  const json::Value* first_places = first->find("places");
  // A reply below the limit already holds what the search could find, so the extra requests are
  // spent only on a full one. The count is of raw entries, including those the parser skipped for
  // lacking a name or a point.
  if (first_places && first_places->is_array() && first_places->as_array()->size() == kNearbyMaxResults) {
    for (const std::vector<std::string>& types : nearby_follow_up_types()) {
      // A follow-up that fails only brings nothing.
      if (Result<json::Value> more = google_search_nearby(context, *key, target.point, &types)) {
        parse_google_places(*more, places, seen);
      }
    }
  }
  // Sorted after the last reply is merged, since each follow-up starts again from its own nearest
  // place.
  sort_places_nearest_first(places, target.point);

  Area area;
  area.name = target.name;
  area.version = kGoogleAreaVersion;
  area.center = target.point;
  area.radius = kGoogleNeighborhoodRadiusM;
  area.places = std::move(places);
  // The places are worth having without the street name, which the next
  // street refresh can still bring; a refusal is told, or the user never
  // learns why no street is named.
  Result<json::Value> reply = send_google_request(
      *context.client,
      google_reverse_geocode_request(context.google_hosts, *key, target.point.lat, target.point.lon),
      kAddressLookupLabel);
  // A request that fails outright leaves the street unset and passes without a message; a reply
  // whose status is a refusal leaves its sentence in the worker context.
  if (reply) {
    if (check_geocode_status(*reply)) {
      area.google_street = address_from_geocode_reply(*reply).street;
    } else {
      context.address_refused = geocode_refusal_sentence(*reply);
    }
  }
  return area;
}

}  // namespace vl
