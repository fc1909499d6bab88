// The per-move queries of the map model on a dense generated neighbourhood
// (10,000 roads, 20,000 places) and the Overpass builder on a 20 MB reply.
//
// A move is answered by single-pass queries without an index, so each query
// is compared with the floor of a full scan measured in the same run: one
// plain pass over the same points that measures each with haversine_m. The
// summary prints the ratios; the target is at most 3.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "bench_support.hpp"
#include "common/json_reader.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/overpass.hpp"

namespace {

// Times the map queries behind a move and the building of an area from map data, using synthetic
// inputs. Two function-local statics, an area and a JSON text, are filled on first use and shared
// by the benchmarks that need them, which fetch them before their timed loop so that generating
// them isn't measured. The query benchmarks step through one common list of positions, so a query
// and its plain pass answer the same questions. At the end main hands over a callback that prints
// chosen pairs of results as ratios, looking them up by benchmark name.
constexpr double kLat = 47.6;
constexpr double kLon = -122.33;
constexpr int kRoads = 10000;
constexpr int kPointsPerRoad = 6;
constexpr int kPlaces = 20000;

// The library may call a benchmark function several times while it settles on an iteration count.
// The static keeps the area from being rebuilt each time, and the returned reference stays valid
// until the program ends.
const vl::Area& dense_area() {
  static const vl::Area area = [] {
    vl::Area a;
    a.name = "Dense";
    a.center = {kLat, kLon};
    a.radius = 1500;
    vl::bench::Generator g;
    a.roads.reserve(kRoads);
    for (int r = 0; r < kRoads; ++r) {
      vl::Road road;
      road.name = "Road " + std::to_string(r);
      double lat = kLat + g.offset(0.02);
      double lon = kLon + g.offset(0.03);
      // Each point is placed relative to the one before it, so a road is a connected chain instead
      // of six scattered points. With these constants a pass over the roads visits 10,000 * 6 =
      // 60,000 points.
      for (int i = 0; i < kPointsPerRoad; ++i) {
        road.points.push_back({lat, lon});
        // Numbers the nodes without overlap: road 0 has 0 to 5, road 1 has 6 to 11. No two roads
        // share a node, so this area has no crossings by node id. The cast comes first so that the
        // product is computed in 64 bits.
        road.nodes.push_back(static_cast<std::uint64_t>(r) * kPointsPerRoad + i);
        lat += g.offset(0.0008);
        lon += g.offset(0.0012);
      }
      a.roads.push_back(std::move(road));
    }
    for (int p = 0; p < kPlaces; ++p) {
      vl::Place place;
      place.name = "Place " + std::to_string(p);
      place.kind = "cafe";
      place.point = {kLat + g.offset(0.02), kLon + g.offset(0.03)};
      a.places.push_back(std::move(place));
    }
    return a;
  }();
  return area;
}

// An Overpass-like reply of about 20 MB: highway ways with geometry, tagged
// nodes and numbered buildings.
const std::string& big_reply() {
  static const std::string reply = [] {
    std::string out = R"({"version":0.6,"generator":"bench","elements":[)";
    vl::bench::Generator g;
    bool first = true;
    // The size is tested before an element is added, so the last one is written whole and the text
    // ends slightly above 20,000,000 bytes. Ids start at 1, and the remainder by 3 rotates the
    // kinds: 1 is a tagged node, 2 a building, 3 a highway way, 4 a node again.
    for (std::uint64_t id = 1; out.size() < 20'000'000; ++id) {
      // The comma goes before every element but the first, because JSON allows no trailing comma
      // and the loop can't tell which element will be the last.
      if (!first) out += ',';
      first = false;
      const double lat = kLat + g.offset(0.014);
      const double lon = kLon + g.offset(0.02);
      switch (id % 3) {
        case 0: {
          // The raw strings break off inside the JSON quotes around the name: the id completes it
          // and the next piece starts with the closing quote, so way 3 is named "Street 3".
          out += R"({"type":"way","id":)" + std::to_string(id) +
                 R"(,"tags":{"highway":"residential","name":"Street )" + std::to_string(id) +
                 R"(","maxspeed":"30 mph"},"nodes":[)";
          // Multiplying by 10 leaves room for the eight nodes of a way: way 3 gets 30 to 37 and
          // way 6 gets 60 to 67, so ways never share these ids. The count must match the eight
          // geometry points below, which pair with the nodes by position.
          for (int i = 0; i < 8; ++i) out += (i ? "," : "") + std::to_string(id * 10 + i);
          out += R"(],"geometry":[)";
          for (int i = 0; i < 8; ++i) {
            out += (i ? "," : "");
            out += R"({"lat":)" + vl::format_shortest(lat + i * 1e-4) + R"(,"lon":)" +
                   vl::format_shortest(lon + i * 1e-4) + "}";
          }
          out += "]}";
          break;
        }
        case 1:
          out +=
              R"({"type":"node","id":)" + std::to_string(id) + R"(,"lat":)" + vl::format_shortest(lat) +
              R"(,"lon":)" + vl::format_shortest(lon) +
              R"(,"tags":{"amenity":"restaurant","name":"Diner","addr:street":"Main Street","wikidata":"Q42"}})";
          break;
        default:
          // Taken for ids with remainder 2. A building has a single center and no geometry list,
          // and its node list starts and ends with 1, which makes it a closed ring.
          out +=
              R"({"type":"way","id":)" + std::to_string(id) + R"(,"center":{"lat":)" +
              vl::format_shortest(lat) + R"(,"lon":)" + vl::format_shortest(lon) +
              R"(},"nodes":[1,2,3,4,1],"tags":{"building":"yes","addr:housenumber":"12","addr:street":"Main Street"}})";
      }
    }
    out += "]}";
    return out;
  }();
  return reply;
}

// Query positions spread over the area, cycled through.
vl::Point query(std::int64_t i) {
  static const std::vector<vl::Point> points = [] {
    std::vector<vl::Point> p;
    vl::bench::Generator g;
    g.s = 12345;
    for (int k = 0; k < 64; ++k) p.push_back({kLat + g.offset(0.02), kLon + g.offset(0.03)});
    return p;
  }();
  // Wraps after 64 positions, so query(64) is query(0) again. Callers count up from 0, which gives
  // every benchmark the same order of positions; the cast is harmless because the count is never
  // negative.
  return points[static_cast<std::size_t>(i) % points.size()];
}

void BM_NearestRoadPoint(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::nearest_road_point(area.roads, q.lat, q.lon));
  }
}

// The place-label question: only a road strictly within 60 m counts.
void BM_NearestRoadPointWithin60m(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::nearest_road_point_within(area.roads, q.lat, q.lon, 60.0));
  }
}

// The floor: every road point measured once with haversine_m, least kept.
void BM_RoadPointsPlainPass(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    // Starts above any distance on Earth, so the first point measured replaces it.
    double best = 1e300;
    for (const vl::Road& road : area.roads) {
      for (const vl::Point& p : road.points) {
        const double d = vl::haversine_m(q.lat, q.lon, p.lat, p.lon);
        if (d < best) best = d;
      }
    }
    // Using the minimum obliges the compiler to keep the distance calculations, which it could
    // otherwise drop as unused.
    benchmark::DoNotOptimize(best);
  }
}

// Only touching the coordinates, for scale: the memory-bound bottom.
void BM_RoadPointsBareTouch(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    double best = 1e300;
    for (const vl::Road& road : area.roads) {
      for (const vl::Point& p : road.points) {
        const double dy = p.lat - q.lat;
        const double dx = p.lon - q.lon;
        // Squared degrees, with no root and no correction for the shorter degree of longitude at
        // this latitude. The value is no distance in metres; it only makes the loop read both
        // coordinates of each point.
        const double d = dx * dx + dy * dy;
        if (d < best) best = d;
      }
    }
    benchmark::DoNotOptimize(best);
  }
}

void BM_RoadSegmentsNearHeading(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::road_segments_near_heading(std::span<const vl::Road>(area.roads), q, 45.0));
  }
}

void BM_PlacesByDistance(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    benchmark::DoNotOptimize(vl::places_by_distance(area, q.lat, q.lon));
  }
}

// The floor for the places: each place measured once with haversine_m.
void BM_PlacePointsPlainPass(benchmark::State& state) {
  const vl::Area& area = dense_area();
  std::int64_t i = 0;
  for (auto _ : state) {
    const vl::Point q = query(i++);
    double sum = 0;
    // A sum depends on every distance, so none can be skipped. The pass neither orders the places
    // nor builds a list of them, so that work in BM_PlacesByDistance shows up in its ratio.
    for (const vl::Place& p : area.places) sum += vl::haversine_m(q.lat, q.lon, p.point.lat, p.point.lon);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_AreaFromOverpass(benchmark::State& state) {
  const std::string& reply = big_reply();
  for (auto _ : state) {
    // The area lives for one iteration, so freeing it is part of the measured time, as it is for
    // the temporary in the untyped parse.
    auto area = vl::area_from_overpass("Big", kLat, kLon, 800, reply);
    if (!area.ok()) state.SkipWithError(area.error().c_str());
    benchmark::DoNotOptimize(area);
  }
  // Set once after the loop as the total over all iterations, from which the library reports bytes
  // per second.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

// The same bytes into the untyped JSON model, for scale.
void BM_ParseOverpassUntyped(benchmark::State& state) {
  const std::string& reply = big_reply();
  for (auto _ : state) benchmark::DoNotOptimize(vl::json::parse(reply));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}

// Registration only records the functions; the inputs are generated when a benchmark first runs.
// Both sides of each ratio printed in main use the same time unit, and a benchmark renamed here
// must be renamed in those strings too.
BENCHMARK(BM_NearestRoadPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestRoadPointWithin60m)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadSegmentsNearHeading)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadPointsPlainPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoadPointsBareTouch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacesByDistance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacePointsPlainPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AreaFromOverpass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOverpassUntyped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The limit of 3 is only text in the heading: this callback prints the ratios and compares none
  // of them with it. The second group has no target.
  return vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout << "\nratios to the floor (target at most 3):\n";
    r.print_ratio("BM_NearestRoadPoint", "BM_RoadPointsPlainPass", 1);
    r.print_ratio("BM_RoadSegmentsNearHeading", "BM_RoadPointsPlainPass", 1);
    r.print_ratio("BM_PlacesByDistance", "BM_PlacePointsPlainPass", 1);
    std::cout << "for scale:\n";
    r.print_ratio("BM_NearestRoadPoint", "BM_RoadPointsBareTouch", 1);
    r.print_ratio("BM_NearestRoadPointWithin60m", "BM_RoadPointsBareTouch", 1);
    r.print_ratio("BM_AreaFromOverpass", "BM_ParseOverpassUntyped", 1);
  });
}
