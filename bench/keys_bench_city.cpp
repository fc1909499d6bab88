/*
 * Builds the generated city that the key benchmarks run on, and keeps one city and one application
 * state per scale for the whole process. The city is made in a fixed sequence: jittered crossings
 * first, then streets through them, places, signals, and last the test positions and routes taken
 * from the middle of the grid. City and application are built on first request and shared by later
 * callers, so changes a benchmark makes to the application carry over to the next one at that
 * scale.
 */
#include "keys_bench_city.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

#include <unistd.h>

#include "bench_support.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"

namespace keys_bench {
namespace {

namespace fs = std::filesystem;

constexpr double kBlockM = 100.0;
constexpr int kPointsPerBlock = 4;  // the crossing and three between
constexpr int kBlocksPerWay = 4;    // streets are split into ways
constexpr int kPlacesPer1x = 200;
constexpr double kMetresPerDegree = 111194.92664455873;

struct Kind {
  const char* kind;
  const char* group;  // empty: derived from the kind
};
// Places take these rows in turn, so a row's share is its count out of 20: two address rows make a
// tenth of the places addresses. The order matters too, since the doubled places are picked by
// index.
const Kind kKinds[] = {
    {"cafe", ""},
    {"restaurant", ""},
    {"supermarket", ""},
    {"bakery", ""},
    {"pharmacy", ""},
    {"clinic", ""},
    {"bus stop", ""},
    {"station", ""},
    {"park", ""},
    {"playground", ""},
    {"museum", "Sights"},
    {"bank", "Community and services"},
    {"office", "Workplaces"},
    {"yes", ""},
    {"address", ""},
    {"address", ""},
    {"crossing", "Crossings"},
    {"library", "Community and services"},
    {"pub", ""},
    {"clothes", ""},
};

// Lines each way, growing with the square root so that road points grow with the scale: 16 lines
// at 1x, 51 at 10x, 160 at 100x.
int lines_for(int scale) { return static_cast<int>(std::lround(16.0 * std::sqrt(scale))); }

vl::Point at_metres(double north, double east) {
  return {kLat + north / kMetresPerDegree, kLon + east / (kMetresPerDegree * std::cos(kLat * vl::kDegToRad))};
}

// Needs at least one point, as the last one becomes the destination.
vl::Route route_along(const std::vector<vl::Point>& points, double bearing) {
  std::vector<vl::Maneuver> maneuvers{{0.0, "Head east", bearing}};
  vl::Result<vl::Route> route = vl::build_route("Place", points.back(), points, std::move(maneuvers));
  return std::move(route).value();
}

City make_city(int scale) {
  City c;
  const int n = lines_for(scale);
  c.lines = n;
  vl::bench::Generator g;
  // Crossing (i, j): row i north, column j east.
  std::vector<std::vector<vl::Point>> cross(n, std::vector<vl::Point>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      cross[i][j] = at_metres(i * kBlockM + g.offset(20.0), j * kBlockM + g.offset(20.0));
  }
  // Counted from the grid alone, so a street and an avenue give their crossing the same id: with n
  // = 16, crossing (2, 3) is 36 from either.
  auto crossing_node = [&](int i, int j) { return static_cast<std::uint64_t>(i) * n + j + 1; };
  // Starts above the highest crossing id, n * n, so points between crossings never share a node.
  std::uint64_t next_node = static_cast<std::uint64_t>(n) * n + 10;
  vl::Area& a = c.area;
  a.name = "City " + std::to_string(scale) + "x";
  a.version = 9;
  const double half = (n - 1) * kBlockM / 2.0;
  a.center = at_metres(half, half);
  // Half the diagonal is about 1.41 times half the side, so the corners lie inside: at 1x, 1,061 m
  // against a radius of 1,725 m.
  a.radius = half * 1.5 + 600.0;
  for (int line = 0; line < n; ++line) {
    for (bool rows : {true, false}) {
      const std::string name = (rows ? "Street " : "Avenue ") + std::to_string(line);
      // Each way starts on the crossing where the one before ended, which keeps the street joined;
      // the condition rules out a way of a single point.
      for (int first = 0; first + 1 < n; first += kBlocksPerWay) {
        vl::Road road;
        road.name = name;
        road.highway = line % 5 == 0 ? "primary" : "residential";
        if (line % 5 == 0) road.maxspeed_kmh = 50.0;
        const int last = std::min(first + kBlocksPerWay, n - 1);
        for (int k = first; k <= last; ++k) {
          const vl::Point p = rows ? cross[line][k] : cross[k][line];
          road.points.push_back(p);
          road.nodes.push_back(rows ? crossing_node(line, k) : crossing_node(k, line));
          // Ends the way on its crossing. On the last way of a line, k + 1 would also run past the
          // grid.
          if (k == last) break;
          const vl::Point q = rows ? cross[line][k + 1] : cross[k + 1][line];
          for (int s = 1; s < kPointsPerBlock; ++s) {
            const double t = static_cast<double>(s) / kPointsPerBlock;
            road.points.push_back({p.lat + (q.lat - p.lat) * t + g.offset(0.00002),
                                   p.lon + (q.lon - p.lon) * t + g.offset(0.00002)});
            road.nodes.push_back(next_node++);
          }
        }
        a.roads.push_back(std::move(road));
      }
    }
  }
  const int places = kPlacesPer1x * scale;
  int crossings = 0;
  vl::Point junction;
  for (int p = 0; p < places; ++p) {
    const Kind& kind = kKinds[p % std::size(kKinds)];
    vl::Place place;
    place.kind = kind.kind;
    place.group = kind.group;
    const int row = static_cast<int>(g.unit() * n) % n;
    const int col = static_cast<int>(g.unit() * n) % n;
    if (place.kind == "crossing") {
      // Nameless, as most crossings are, in fours 6 m out on the legs of a
      // junction: each within 10 m of the next, each near its own street.
      if (crossings % 4 == 0) junction = cross[row][col];
      // The four go north, east, south and west in turn, neighbours 6 * sqrt(2), about 8.5 m,
      // apart.
      const double out = (crossings % 4 < 2 ? 6.0 : -6.0) / kMetresPerDegree;
      place.point = junction;
      if (crossings % 2 == 0) {
        place.point.lat += out;
      } else {
        place.point.lon += out / std::cos(kLat * vl::kDegToRad);
      }
      ++crossings;
    } else {
      place.point = at_metres(g.unit() * (n - 1) * kBlockM, g.unit() * (n - 1) * kBlockM);
      if (place.kind == "address") {
        place.name = std::to_string(1 + p % 200) + " Street " + std::to_string(row);
      } else {
        place.name = std::string(kind.kind) + " " + std::to_string(p);
        if (p % 2 == 0) place.street = "Avenue " + std::to_string(col);
        if (p % 7 == 0) place.description = "A place worth a visit.";
      }
    }
    // Now and then a place mapped twice, 4 m apart, as Google replies do.
    const bool twice = p % 40 == 3 && place.kind != "address" && place.kind != "crossing";
    // The move empties the place, so the kind is tested before it and the twin copied from the
    // list after it.
    a.places.push_back(std::move(place));
    if (twice) {
      vl::Place twin = a.places.back();
      twin.point.lon += 4.0 / (kMetresPerDegree * std::cos(kLat * vl::kDegToRad));
      a.places.push_back(std::move(twin));
    }
  }
  // One draw per eight crossings, 32 at 1x; the same crossing can be drawn twice.
  for (int s = 0; s < n * n / 8; ++s)
    a.signalized_crossings.push_back(
        cross[static_cast<int>(g.unit() * n) % n][static_cast<int>(g.unit() * n) % n]);
  a = vl::normalize_area_places(std::move(a));

  const int mid = n / 2;
  const vl::Point& p0 = cross[mid][mid];
  const vl::Point& p1 = cross[mid][mid + 1];
  c.on_street = {(p0.lat + p1.lat) / 2, (p0.lon + p1.lon) / 2};
  c.at_crossing = {p0.lat + 5.0 / kMetresPerDegree, p0.lon};
  c.off_street = {c.on_street.lat + 30.0 / kMetresPerDegree, c.on_street.lon};
  for (int k = 0; k < 64; ++k) {
    // Inner crossings only, so a jump starts from a junction with streets on all four sides.
    const vl::Point& q =
        cross[1 + static_cast<int>(g.unit() * (n - 2))][1 + static_cast<int>(g.unit() * (n - 2))];
    c.jumps.push_back({q.lat + g.offset(0.0004), q.lon + g.offset(0.0006)});
  }
  // Along the middle street, east as far as the grid goes (at most 3 km).
  std::vector<vl::Point> street;
  // At 1x this gives 14 crossings, about 1.3 km.
  for (int k = 1; k < n - 1 && k <= 31; ++k) street.push_back(cross[mid][k]);
  c.walk_route = route_along(street, 90.0);
  c.drive_route = route_along(street, 90.0);
  return c;
}

}  // namespace

const City& city(int scale) {
  static std::map<int, std::unique_ptr<City>> cities;
  std::unique_ptr<City>& c = cities[scale];
  if (!c) c = std::make_unique<City>(make_city(scale));
  return *c;
}

// The process id keeps runs side by side out of each other's files.
const fs::path& data_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("vl_keys_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void use_data_dir(const fs::path& dir) { ::setenv("VANTERLOOK_DATA", dir.string().c_str(), 1); }

// The folder is set on every call, not just the first, because the map check benchmarks point the
// process at a folder of their own.
App& app(int scale) {
  static std::map<int, std::unique_ptr<App>> apps;
  std::unique_ptr<App>& a = apps[scale];
  if (!a) a = std::make_unique<App>(scale);
  use_data_dir(data_dir());
  return *a;
}

}  // namespace keys_bench
