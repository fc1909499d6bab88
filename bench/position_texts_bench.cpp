// The texts spoken after every move, on a neighbourhood of the size a tile
// download gives (about 3,000 roads meeting at shared nodes, 3,000 places),
// and the tile builder on 25 tiles of that neighbourhood. The corner search
// builds its node table afresh on every call, for the nodes near the
// position only (the drive asks on every tick); this shows what that costs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/format.hpp"
#include "map/position_texts.hpp"
#include "map/soundscape_tiles.hpp"

namespace {

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kGrid = 55;  // streets each way: 2 x 55 x 27 blocks, about 3,000 roads
constexpr double kBlockDeg = 0.0003;
constexpr int kPlaces = 3000;

// Street grid: every street is cut into roads of two blocks, and crossing
// streets share the node at each crossing, so corners are everywhere.
const vl::Area& grid_area() {
  static const vl::Area area = [] {
    vl::Area a;
    a.name = "Grid";
    a.version = 9;
    a.center = {kLat, kLon};
    a.radius = 800;
    auto point = [](int row, int col) {
      return vl::Point{kLat + (row - kGrid / 2) * kBlockDeg, kLon + (col - kGrid / 2) * kBlockDeg * 1.5};
    };
    auto node = [](int row, int col) { return static_cast<std::uint64_t>(row) * kGrid + col + 1; };
    for (int line = 0; line < kGrid; ++line) {
      for (int from = 0; from + 2 < kGrid; from += 2) {
        vl::Road east{"East " + std::to_string(line) + " Street", {}, {}, "residential", std::nullopt};
        vl::Road north{"North " + std::to_string(line) + " Avenue", {}, {}, "residential", std::nullopt};
        for (int k = from; k <= from + 2; ++k) {
          east.nodes.push_back(node(line, k));
          east.points.push_back(point(line, k));
          north.nodes.push_back(node(k, line));
          north.points.push_back(point(k, line));
        }
        a.roads.push_back(std::move(east));
        a.roads.push_back(std::move(north));
      }
    }
    for (int p = 0; p < kPlaces; ++p) {
      const int row = p % kGrid, col = (p / kGrid) % kGrid;
      vl::Point at = point(row, col);
      at.lat += kBlockDeg * 0.3;
      at.lon += kBlockDeg * 0.4;
      a.places.push_back(
          {"Place " + std::to_string(p), p % 7 == 0 ? "address" : "cafe", "", at, "", "", "", ""});
    }
    return a;
  }();
  return area;
}

vl::Point query(std::int64_t i) {
  const double f = static_cast<double>(i % 97) / 97.0;
  return {kLat + (f - 0.5) * kGrid * kBlockDeg * 0.8, kLon + (0.5 - f) * kGrid * kBlockDeg};
}

void BM_CornerDescription(benchmark::State& state) {
  const vl::Area& area = grid_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::corner_description(area, q.lat, q.lon));
  }
}

void BM_LocationSummary(benchmark::State& state) {
  const vl::Area& area = grid_area();
  const vl::AddressContext address{"12",         "Main Street",   "Seattle",
                                   "Washington", "United States", vl::Point{kLat, kLon}};
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::location_summary(area, q.lat, q.lon, 45.0, address));
  }
}

// The grid's roads and places as 25 tile texts, each road and place in one
// tile, the places also repeated in the next tile as neighbouring tiles do.
const std::vector<std::string>& grid_tiles() {
  static const std::vector<std::string> tiles = [] {
    const vl::Area& area = grid_area();
    std::vector<std::string> features(25);
    auto position = [](const vl::Point& p) {
      return "[" + vl::format_shortest(p.lon) + "," + vl::format_shortest(p.lat) + "]";
    };
    for (std::size_t r = 0; r < area.roads.size(); ++r) {
      std::string& out = features[r % 25];
      out += out.empty() ? "" : ",";
      out += R"({"feature_type":"highway","feature_value":"residential","properties":{"name":")" +
             area.roads[r].name + R"("},"geometry":{"type":"LineString","coordinates":[)";
      for (std::size_t k = 0; k < area.roads[r].points.size(); ++k) {
        out += (k ? "," : "") + position(area.roads[r].points[k]);
      }
      out += "]}}";
    }
    for (std::size_t p = 0; p < area.places.size(); ++p) {
      for (std::size_t t : {p % 25, (p + 1) % 25}) {
        std::string& out = features[t];
        out += R"(,{"feature_type":"amenity","feature_value":"cafe","properties":{"name":")" +
               area.places[p].name + R"("},"geometry":{"type":"Point","coordinates":)" +
               position(area.places[p].point) + "}}";
      }
    }
    std::vector<std::string> texts;
    for (const std::string& f : features)
      texts.push_back(R"({"type":"FeatureCollection","features":[)" + f + "]}");
    return texts;
  }();
  return tiles;
}

void BM_AreaFromSoundscapeTiles(benchmark::State& state) {
  const std::vector<std::string>& tiles = grid_tiles();
  std::size_t bytes = 0;
  for (const std::string& t : tiles) bytes += t.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::area_from_soundscape_tiles("Grid", kLat, kLon, tiles));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_CornerDescription);
BENCHMARK(BM_LocationSummary);
BENCHMARK(BM_AreaFromSoundscapeTiles)->Unit(benchmark::kMillisecond);

}  // namespace
