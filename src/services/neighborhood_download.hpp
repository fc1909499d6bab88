#pragma once

// Downloading the neighbourhood around a point: the zoom-16 Soundscape tiles
// of an 800 m box, up to 12 at a time on short-lived threads, each kept in a
// tile file; when they give no usable map, one Overpass query per endpoint.
// The result is marked version 9 and stored under the caller's area file.
// Runs on the worker thread; the tile threads share its HTTP client and are
// joined before the download returns.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/point.hpp"
#include "common/result.hpp"
#include "data/http.hpp"
#include "data/worker_context.hpp"
#include "map/neighborhood_target.hpp"
#include "map/records.hpp"

namespace vl {

// The end of a failed download's sentence; the user interface leaves it out
// where no earlier map is in use.
inline constexpr std::string_view kPreviousMapKept = " Your previous map is still available.";

// The built-in service addresses, overridden by their variables.
inline constexpr char kSoundscapeUrlVariable[] = "VANTERLOOK_SOUNDSCAPE_URL";
inline constexpr char kOverpassUrlVariable[] = "VANTERLOOK_OVERPASS_URL";
inline constexpr char kDefaultSoundscapeUrl[] = "https://tiles.soundscape.services";
inline constexpr const char* kDefaultOverpassEndpoints[] = {
    "https://overpass-api.de/api/interpreter",
    "https://overpass.kumi.systems/api/interpreter",
};

inline constexpr int kTileZoom = 16;
inline constexpr double kNeighborhoodRadiusM = 800.0;
inline constexpr std::size_t kTileBatchSize = 12;
inline constexpr std::chrono::milliseconds kTileTimeout{15'000};
inline constexpr std::chrono::milliseconds kOverpassTimeout{55'000};

struct NeighborhoodSources {
  std::string soundscape_base;                  // requests add /tiles/16/{x}/{y}.json
  std::vector<std::string> overpass_endpoints;  // each receives the POST, in order
};

// Read afresh at every call: a variable set to valid text is used unchanged
// (even empty; it then stands alone for Overpass), else the defaults.
NeighborhoodSources neighborhood_sources();

struct TileIndex {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const TileIndex&, const TileIndex&) = default;
};

// The tiles of the 800 m box around `target`, x ascending and, for each x,
// y ascending. Empty for a box across the 180 degree meridian.
std::vector<TileIndex> neighborhood_tiles(const Point& target);

// "soundscape_tile_16_{x}_{y}.json".
std::string soundscape_tile_file_name(const TileIndex& tile);

// The Overpass query for the 800 m around `target`, on one line.
std::string overpass_neighborhood_query(const Point& target);

// One tile's text: the tile file when it holds a valid tile, else a GET of
// 15 s that is stored (through a temporary file) only when the reply is a
// valid tile. A tile file that is no valid tile is fetched again, so one bad
// reply cannot force Overpass on every later download. Safe on any thread.
// `from_file` (when given) tells whether the text came from the tile file.
Result<std::string> fetch_soundscape_tile(const std::string& soundscape_base,
                                          std::shared_ptr<const HttpClient> client, const TileIndex& tile,
                                          bool* from_file = nullptr);

// Starts one tile thread. std::thread unless a test needs a start to fail
// (by throwing, as std::thread does); a tile whose thread cannot start fails.
using TileThreadStarter = std::function<std::thread(std::function<void()>)>;

// The Area around the target (its name, centre at its point, radius 800 m,
// version 9), stored under `area_file_name`; or "Neighborhood download
// unavailable: {}. Your previous map is still available." or "Could not
// cache map: {}". Worker thread only; paces each Overpass attempt.
Result<Area> download_neighborhood(WorkerContext& context, const NeighborhoodTarget& target,
                                   std::string_view area_file_name);
Result<Area> download_neighborhood(WorkerContext& context, const NeighborhoodTarget& target,
                                   std::string_view area_file_name, const NeighborhoodSources& sources,
                                   const TileThreadStarter& start_thread = {});

}  // namespace vl
