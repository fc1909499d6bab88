#pragma once

// Google place search: an address (a query starting with a digit) through
// Geocoding, anything else, and a query starting with a digit that finds no
// address, through the Places text search around the virtual position,
// widening until enough nearby places are found.

#include <string>
#include <string_view>
#include <vector>

#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "map/search_result.hpp"

namespace vl {

inline constexpr char kTextSearchPath[] = "/v1/places:searchText";
inline constexpr char kTextSearchFieldMask[] =
    "places.id,places.displayName,places.formattedAddress,places.location";
inline constexpr double kTextSearchRadiiM[] = {1000.0, 5000.0, 25000.0, 50000.0};
inline constexpr double kWidestRadiusM = 50000.0;
inline constexpr std::size_t kEnoughNearbyResults = 10;
inline constexpr std::size_t kAddressResultsExamined = 20;

// GET with `address` (the query as typed) and `key`.
HttpRequest google_address_search_request(const GoogleHosts& hosts, const std::string& key,
                                          std::string_view query);
// POST of the query as typed, biased to a circle of `radius_m` around `bias`.
HttpRequest google_text_search_request(const GoogleHosts& hosts, const std::string& key,
                                       std::string_view query, const Point& bias, double radius_m);

Result<std::vector<SearchResult>> google_place_search(WorkerContext& context, std::string_view query,
                                                      const Point& bias);

// Nearest the bias point first; equal distances keep their order.
void sort_results_nearest_first(std::vector<SearchResult>& results, const Point& bias);

}  // namespace vl
