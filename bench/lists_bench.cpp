// Street Preview and the place lists on a generated city grid: 120 streets
// each way, 2,000 places. Street Preview rebuilds its node map from every
// road on each press, and a place list labels every place it lists, so both
// are measured on the whole neighbourhood.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/lists.hpp"
#include "explore/street_preview.hpp"
#include "map/area_index.hpp"
#include "map/nearest.hpp"
#include "screens/place_lists.hpp"

namespace {

constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kStreets = 120;         // each way
constexpr double kBlockDeg = 0.0009;  // about 100 m
constexpr int kPlaces = 2000;

const vl::Area& grid_area() {
  static const vl::Area area = [] {
    vl::Area a;
    a.name = "Grid";
    a.center = {kLat, kLon};
    a.radius = 6000;
    const double first = -kStreets / 2 * kBlockDeg;
    auto node = [](int row, int column) { return static_cast<std::uint64_t>(row) * kStreets + column; };
    for (int row = 0; row < kStreets; ++row) {
      vl::Road east_west;
      east_west.name = "Street " + std::to_string(row);
      vl::Road north_south;
      north_south.name = "Avenue " + std::to_string(row);
      for (int i = 0; i < kStreets; ++i) {
        east_west.points.push_back({kLat + first + row * kBlockDeg, kLon + first + i * kBlockDeg});
        east_west.nodes.push_back(node(row, i));
        north_south.points.push_back({kLat + first + i * kBlockDeg, kLon + first + row * kBlockDeg});
        north_south.nodes.push_back(node(i, row));
      }
      a.roads.push_back(std::move(east_west));
      a.roads.push_back(std::move(north_south));
    }
    for (int p = 0; p < kPlaces; ++p) {
      vl::Place place;
      place.name = "Place " + std::to_string(p);
      place.kind = p % 3 == 0 ? "cafe" : "shop";
      place.street = p % 2 == 0 ? "Street 1" : "";
      place.point = {kLat + ((p * 37) % 400 - 200) * 0.00003, kLon + ((p * 91) % 400 - 200) * 0.00004};
      a.places.push_back(std::move(place));
    }
    return a;
  }();
  return area;
}

void BM_RoadChoicesAtAJunction(benchmark::State& state) {
  const vl::Area& area = grid_area();
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::explore::road_choices_at(area, kLat + 0.00001, kLon));
  }
}
BENCHMARK(BM_RoadChoicesAtAJunction)->Unit(benchmark::kMillisecond);

void BM_AllPlacesRows(benchmark::State& state) {
  const vl::Area& area = grid_area();
  for (auto _ : state) {
    const std::vector<std::size_t> order = vl::places_by_distance(area, kLat, kLon);
    benchmark::DoNotOptimize(vl::ui::place_rows(order, area, kLat, kLon, 0.0));
  }
}
BENCHMARK(BM_AllPlacesRows)->Unit(benchmark::kMillisecond);

// With the map's index, as O on the walk view asks it; without one the list
// makes an index of its own for the fold, once a call.
void BM_AroundMe(benchmark::State& state) {
  const vl::Area& area = grid_area();
  const vl::AreaIndex index(area);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::ui::directional_place_indices(area, kLat, kLon, 0.0, false, &index));
  }
}
BENCHMARK(BM_AroundMe)->Unit(benchmark::kMicrosecond);

}  // namespace
