/*
 * Builds the map of the 800 m around a point, first from tiles and, failing that, from Overpass.
 * The point becomes a list of tile indexes, whose texts are read from files or fetched in batches
 * of threads and parsed together into one Area. One failed tile, or a map without roads, drops the
 * tile way as a whole. Either way the Area is saved before it is returned, and a failed save only
 * leaves a sentence in context.not_kept. The tile threads get no WorkerContext, which stays with
 * the calling thread.
 */
#include "services/neighborhood_download.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/portable_math.hpp"
#include "data/data_budget.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "data/url.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"
#include "map/soundscape_tiles.hpp"

namespace vl {

namespace {

constexpr double kPi = 3.14159265358979323846;
// 800 m on a sphere of 6,371,000 m.
constexpr double kCosBoxAngle = 0.999999992116215;
constexpr double kSinBoxAngle = 0.0001255689841308519;
constexpr double kTilesPerAxis = 65536.0;

// Natural logarithm from +, -, *, / only, so that tile rows come out the same
// on every build.
double portable_log(double x) {
  if (!(x > 0.0) || std::isinf(x)) return x == 0.0 ? -HUGE_VAL : (std::isinf(x) ? x : NAN);
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // exact: m in [0.5, 1)
  // Doubling a small m brings it into about 0.707 to 1.414, around 1, where the series below
  // converges fast. For x = 8, frexp gives 0.5 and 4, which become 1.0 and 3, so the result is 3
  // ln 2.
  if (m < 0.70710678118654752) {
    m *= 2.0;
    --exponent;
  }
  const double z = (m - 1.0) / (m + 1.0);  // |z| < 0.172
  const double z2 = z * z;
  double sum = 0.0;
  // Sums z^2/3 + z^4/5 + ... + z^28/29 from the inside out, since log m = 2(z + z^3/3 + z^5/5 +
  // ...).
  for (int k = 29; k >= 3; k -= 2) sum = (sum + 1.0 / k) * z2;
  const double log_m = 2.0 * z * (1.0 + sum);
  constexpr double kLn2Hi = 0.693147180369123816490;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  return exponent * kLn2Hi + (log_m + exponent * kLn2Lo);
}

// Into -180..180: add 180, remainder of 360, made positive, less 180.
double normalize_longitude(double lon) {
  // fmod keeps the sign of its first argument: -181 gives -1, then 359 and at last 179. The value
  // 180 comes out as -180.
  double r = std::fmod(lon + 180.0, 360.0);
  if (r < 0.0) r += 360.0;
  return r - 180.0;
}

std::uint32_t tile_coordinate(double value) {
  // NaN has to go before the cast, as converting it to an integer is undefined; the clamp keeps
  // the rest in 0..65535, so longitude 180, which gives 65536, falls in the last column.
  if (std::isnan(value)) return 0;
  return static_cast<std::uint32_t>(std::clamp(std::floor(value), 0.0, kTilesPerAxis - 1.0));
}

std::uint32_t tile_column(double lon_deg) {
  // For -122.33 this is 57.67 / 360 * 65536 = 10498.5, so column 10498.
  return tile_coordinate((lon_deg + 180.0) / 360.0 * kTilesPerAxis);
}

std::uint32_t tile_row(double lat_deg) {
  // asinh(tan lat) written as atanh(sin lat), the same function.
  const double s = pmath::sin(lat_deg * kDegToRad);
  const double mercator = 0.5 * portable_log((1.0 + s) / (1.0 - s));
  // Rows count from the north: the equator has mercator 0 and so row 32768, and points further
  // north get smaller rows.
  return tile_coordinate((1.0 - mercator / kPi) / 2.0 * kTilesPerAxis);
}

// The shortest decimal that reads back as the same double, never with an
// exponent ("47.6", "-122.33", "0.00001").
std::string plain_decimal(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return format_shortest(value);
  return std::string(buffer, end);
}

std::string tile_url(std::string base, const TileIndex& tile) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/tiles/" + format_int(kTileZoom) + "/" + format_uint(tile.x) + "/" + format_uint(tile.y) +
         ".json";
}

// A tile reply the builder can use by itself. Anything less is never kept in
// a tile file, and a tile file holding it is fetched again.
bool is_valid_tile(const std::string& text) {
  const std::string one[] = {text};
  return area_from_soundscape_tiles(std::string(), 0.0, 0.0, one).ok();
}

std::thread start_std_thread(std::function<void()> body) { return std::thread(std::move(body)); }

// The tile texts in list order, or nothing when any tile failed;
// `all_from_files` tells whether no tile was fetched.
std::optional<std::vector<std::string>> fetch_tiles(const std::vector<TileIndex>& tiles,
                                                    const std::string& base,
                                                    const std::shared_ptr<const HttpClient>& client,
                                                    const TileThreadStarter& start_thread,
                                                    bool& all_from_files) {
  all_from_files = true;
  std::vector<std::string> texts;
  texts.reserve(tiles.size());
  for (std::size_t first = 0; first < tiles.size(); first += kTileBatchSize) {
    // With 16 tiles the batches are 12 and 4; a batch starts only when the one before has been
    // joined and had no failure.
    const std::size_t n = std::min(kTileBatchSize, tiles.size() - first);
    // Each thread writes only its own slot; an empty slot is a failed tile.
    std::vector<std::optional<Result<std::string>>> results(n);
    // A vector of bool would not do: its packed bits have no address for a bool pointer, and
    // neighbouring threads would write to the same byte. The () starts all flags at false.
    std::unique_ptr<bool[]> from_files(new bool[n]());
    std::vector<std::thread> threads(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto* slot = &results[i];
      bool* from_file = &from_files[i];
      const TileIndex tile = tiles[first + i];
      try {
        // The pointers stay good because results and from_files keep their size until the joins
        // below; base, client and tile are copied into the body.
        threads[i] = start_thread([slot, from_file, base, client, tile] {
          // An exception that leaves a thread's body ends the program, so it becomes an empty slot
          // instead.
          try {
            *slot = fetch_soundscape_tile(base, client, tile, from_file);
          } catch (...) {
            slot->reset();
          }
        });
      } catch (...) {
        // The thread never ran: its slot stays empty.
      }
    }
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
      // Every started thread is joined even after a failure: they write through pointers into this
      // batch, and destroying a joinable std::thread terminates the program. A thread that did not
      // start is not joinable.
      if (threads[i].joinable()) threads[i].join();
      if (!results[i] || !results[i]->ok()) {
        failed = true;
      } else {
        texts.push_back(std::move(*results[i]).value());
        all_from_files = all_from_files && from_files[i];
      }
    }
    if (failed) return std::nullopt;
  }
  return texts;
}

std::string map_cache_error(std::string_view file_name, std::string_view error) {
  return not_kept_sentence("The map", file_name, error);
}

// Gives nothing when a tile failed, the texts do not parse or no road is found, which sends the
// caller to Overpass.
std::optional<Area> area_from_tiles(const NeighborhoodTarget& target, const std::vector<TileIndex>& tiles,
                                    const NeighborhoodSources& sources,
                                    const std::shared_ptr<const HttpClient>& client,
                                    std::string_view area_file_name, const TileThreadStarter& start_thread,
                                    std::string& not_kept, bool& all_from_files) {
  auto texts = fetch_tiles(tiles, sources.soundscape_base, client, start_thread, all_from_files);
  if (!texts) return std::nullopt;
  auto area = area_from_soundscape_tiles(target.name, target.point.lat, target.point.lon, *texts);
  if (!area || area->roads.empty()) return std::nullopt;
  // The map arrived: a cache that cannot keep it never takes it away.
  if (Status stored = save_area_cache(area_file_name, *area); !stored) {
    not_kept = map_cache_error(area_file_name, stored.error());
  }
  return std::move(area).value();
}

// True for a timeout or a 5xx status, which may be the trouble of one server alone. Status 504
// moves on to the next endpoint, while 429 or 404 ends the attempts.
bool worth_next_endpoint(const HttpFailure& failure) {
  if (failure.kind == HttpFailureKind::Timeout) return true;
  return failure.kind == HttpFailureKind::Status && failure.status >= 500 && failure.status <= 599;
}

Result<Area> area_from_overpass_endpoints(WorkerContext& context, const NeighborhoodTarget& target,
                                          const NeighborhoodSources& sources,
                                          std::string_view area_file_name) {
  const std::string query = overpass_neighborhood_query(target.point);
  std::string last_failure;
  for (const std::string& endpoint : sources.overpass_endpoints) {
    pace_request(context);
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = endpoint;
    request.set_form_body({{"data", query}});
    request.timeout = kOverpassTimeout;
    request.check_status = true;
    HttpResult reply = context.client->send(request);
    if (!reply.ok()) {
      last_failure = reply.error();
      if (worth_next_endpoint(reply.failure())) continue;
      break;
    }
    auto area = area_from_overpass(target.name, target.point.lat, target.point.lon, kNeighborhoodRadiusM,
                                   reply.value().body);
    if (!area) {
      last_failure = area.error();
      continue;
    }
    area->version = kDownloadedAreaVersion;
    if (Status stored = save_area_cache(area_file_name, *area); !stored) {
      context.not_kept = map_cache_error(area_file_name, stored.error());
    }
    return std::move(area).value();
  }
  return make_error(failure_sentence("Neighborhood download unavailable: ", last_failure,
                                     std::string(".") + std::string(kPreviousMapKept)));
}

}  // namespace

NeighborhoodSources neighborhood_sources() {
  NeighborhoodSources sources;
  sources.soundscape_base = environment_text(kSoundscapeUrlVariable).value_or(kDefaultSoundscapeUrl);
  if (auto overpass = environment_text(kOverpassUrlVariable)) {
    sources.overpass_endpoints = {std::move(*overpass)};
  } else {
    sources.overpass_endpoints.assign(std::begin(kDefaultOverpassEndpoints),
                                      std::end(kDefaultOverpassEndpoints));
  }
  return sources;
}

// Finds the box by going 800 m from the point along each of the four bearings on a sphere, then
// lists each tile between the corners. At latitude 0, longitude 0 the edges lie 0.0072 degrees
// out, or 1.31 tiles, which gives columns and rows 32766 to 32769: 16 tiles. Further from the
// equator the same 800 m cover more tiles.
std::vector<TileIndex> neighborhood_tiles(const Point& target) {
  const double lat = target.lat * kDegToRad;
  const double lon = target.lon;
  const double sin_lat = pmath::sin(lat);
  const double cos_lat = pmath::cos(lat);
  // Bearings 0 and 180: only the latitude moves.
  const double north = pmath::asin(sin_lat * kCosBoxAngle + cos_lat * kSinBoxAngle) * kRadToDeg;
  const double south = pmath::asin(sin_lat * kCosBoxAngle - cos_lat * kSinBoxAngle) * kRadToDeg;
  // Bearings 90 and 270: only the longitude is used.
  const double sin_side = sin_lat * kCosBoxAngle;
  const double side_lat = pmath::asin(sin_side);
  const double dlon =
      pmath::atan2(kSinBoxAngle * cos_lat, kCosBoxAngle - sin_lat * pmath::sin(side_lat)) * kRadToDeg;
  const double east = normalize_longitude(lon + dlon);
  const double west = normalize_longitude(lon - dlon);

  const std::uint32_t x_west = tile_column(west), x_east = tile_column(east);
  const std::uint32_t y_north = tile_row(north), y_south = tile_row(south);
  std::vector<TileIndex> tiles;
  // Near longitude 180 the east edge wraps round: from 179.999 on the equator, west is column
  // 65534 and east column 1.
  if (x_west > x_east) return tiles;
  for (std::uint32_t x = x_west; x <= x_east; ++x) {
    for (std::uint32_t y = y_north; y <= y_south; ++y) tiles.push_back({x, y});
  }
  return tiles;
}

std::string soundscape_tile_file_name(const TileIndex& tile) {
  // The name holds no service address, so tiles kept from one address are also used after the
  // variable names another.
  return "soundscape_tile_" + format_int(kTileZoom) + "_" + format_uint(tile.x) + "_" + format_uint(tile.y) +
         ".json";
}

std::string overpass_neighborhood_query(const Point& target) {
  const std::string around = "(around:" + format_fixed(kNeighborhoodRadiusM, 0) + "," +
                             plain_decimal(target.lat) + "," + plain_decimal(target.lon) + ")";
  // Roads come first with their full geometry (out geom); what the bracketed union finds comes
  // with a centre instead of its outline (out center). Natural, waterway, landuse and building
  // objects also need a name. The server's own limit of 45 s lies below the 55 s of
  // kOverpassTimeout, so it can give up and answer before the client stops waiting.
  return "[out:json][timeout:45];way[\"highway\"]" + around +
         ";out geom;(nwr[~\"^(amenity|shop|tourism|leisure|railway|office|healthcare|craft|public_transport|"
         "historic|addr:housenumber)$\"~\".\"]" +
         around + ";nwr[~\"^(natural|waterway|landuse|building)$\"~\".\"][\"name\"]" + around +
         ";node[\"highway\"=\"crossing\"]" + around + ";);out center;";
}

Result<std::string> fetch_soundscape_tile(const std::string& soundscape_base,
                                          std::shared_ptr<const HttpClient> client, const TileIndex& tile,
                                          bool* from_file) {
  const std::string file_name = soundscape_tile_file_name(tile);
  if (from_file != nullptr) *from_file = false;
  // No age is checked here: a valid tile file is used however old it is, with no request.
  if (auto cached = read_data_file(file_name); cached && is_valid_tile(*cached)) {
    note_data_file_used(file_name);
    if (from_file != nullptr) *from_file = true;
    return std::move(cached).value();
  }

  HttpRequest request;
  request.url = tile_url(soundscape_base, tile);
  request.timeout = kTileTimeout;
  request.check_status = true;
  HttpResult reply = client->send(request);
  if (!reply.ok()) return make_error(reply.error());
  std::string body = std::move(reply).value().body;
  if (!is_valid_tile(body)) return make_error("Invalid Soundscape tile response");
  // A tile that cannot be kept is still used; the area file's write says
  // whether the map is kept.
  if (Status kept = write_data_file(file_name, body); !kept)
    report_not_kept("tile", not_kept_sentence("A map tile", file_name, kept.error()));
  return body;
}

Result<Area> download_neighborhood(WorkerContext& context, const NeighborhoodTarget& target,
                                   std::string_view area_file_name) {
  return download_neighborhood(context, target, area_file_name, neighborhood_sources());
}

Result<Area> download_neighborhood(WorkerContext& context, const NeighborhoodTarget& target,
                                   std::string_view area_file_name, const NeighborhoodSources& sources,
                                   const TileThreadStarter& start_thread) {
  const TileThreadStarter& start = start_thread ? start_thread : TileThreadStarter(start_std_thread);
  bool all_from_files = false;
  if (auto area = area_from_tiles(target, neighborhood_tiles(target.point), sources, context.client,
                                  area_file_name, start, context.not_kept, all_from_files)) {
    // Made of kept tiles alone, it tells nothing of the network.
    context.built_from_kept_tiles = all_from_files;
    return std::move(*area);
  }
  // context.built_from_kept_tiles keeps its earlier value on this path.
  return area_from_overpass_endpoints(context, target, sources, area_file_name);
}

}  // namespace vl
