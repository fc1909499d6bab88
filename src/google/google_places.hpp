#pragma once

// Google places: the Places nearby search, the reading of its replies into
// places with Google's category words, and the Google neighbourhood, an
// area without roads whose street name comes from Geocoding.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "map/neighborhood_target.hpp"
#include "map/records.hpp"
#include "map/search_result.hpp"

namespace vl {

inline constexpr char kNearbySearchPath[] = "/v1/places:searchNearby";
inline constexpr char kNearbyFieldMask[] =
    "places.id,places.displayName,places.formattedAddress,places.location,places.primaryType";
inline constexpr double kGoogleNeighborhoodRadiusM = 2000.0;
// A first reply this full asks again, once per group of place types.
inline constexpr std::size_t kNearbyMaxResults = 20;

// The place types of the three follow-up searches, in order.
const std::vector<std::vector<std::string>>& nearby_follow_up_types();

// The ids (or name and position) of the places already taken in one load.
using SeenPlaces = std::set<std::string>;

HttpRequest google_nearby_request(const GoogleHosts& hosts, const std::string& key, const Point& center,
                                  const std::vector<std::string>* types);
// One nearby search: the reply, or a text of send_google_request.
Result<json::Value> google_search_nearby(const WorkerContext& context, const std::string& key,
                                         const Point& center, const std::vector<std::string>* types);

// Appends the reply's places not yet seen; skips what it cannot use.
void parse_google_places(const json::Value& reply, std::vector<Place>& places, SeenPlaces& seen);

// The category word of a Google primary type ("fast_food_restaurant": "Food and drink").
std::string_view google_place_group(std::string_view primary_type);

// displayName.text, else formattedAddress.
std::optional<std::string> read_place_name(const json::Value& place);

// A text-search hit: "{name}, {address}" unless the address is the name.
std::optional<SearchResult> parse_place_result(const json::Value& place);

// Nearest the centre first; equal distances keep their order.
void sort_places_nearest_first(std::vector<Place>& places, const Point& center);

// The Google neighbourhood of the target: places from up to four nearby
// searches, nearest first, and the street of the target's address.
Result<Area> fetch_google_neighborhood(WorkerContext& context, const NeighborhoodTarget& target);

}  // namespace vl
