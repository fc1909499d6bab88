#pragma once

// Place search: coordinates typed as "latitude, longitude" are answered at
// once; everything else goes to Google in Google mode, and in OpenStreetMap
// mode is answered from the search cache (search_cache.hpp) or, on a miss,
// by the Photon geocoder, whose answer is kept there; when it cannot be kept,
// the context's not_kept says so.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/point.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"
#include "map/search_result.hpp"

namespace vl {

inline constexpr char kCoordinatesOutOfRange[] = "Use latitude -85 to 85 and longitude -180 to 180.";

// Runs on the worker thread; may sleep for pacing. `query` is the text as
// typed, `bias` the virtual position.
Result<std::vector<SearchResult>> search_places(WorkerContext& context, std::string_view query,
                                                const Point& bias);

// The numbers of a query written as latitude, comma, longitude (split at the
// first comma, each side trimmed of Unicode white space and read whole as a
// decimal number, inf or nan); nothing when either side is no number. The
// range is not checked.
std::optional<Point> parse_coordinates(std::string_view query);

// The query as the cache knows it: trimmed of Unicode white space, Unicode
// lower case.
std::string search_cache_key(std::string_view query);

// Searches are answered for where the user is: the cache keeps an answer
// under the query and the cell of the position, squares of a twentieth of a
// degree (about 5 km north to south), so that "High Street" asked in another
// town is asked again.
inline constexpr double kSearchCellDegrees = 0.05;
// "{lat},{lon}" of the cell's south-west corner, two decimals.
std::string search_cell_text(const Point& point);

// The house number a hit must carry: the query's first word without the
// punctuation around it, when that starts with an ASCII digit.
std::optional<std::string> house_number_of(std::string_view query);

}  // namespace vl
