/*
 * Puts the segments of an area's roads and its places into two grids of latitude and longitude,
 * then answers what lies near a position by reading the cells within reach. Grid picks candidates
 * only: places are measured again here, while roads go on to the nearest-point scan. Items that
 * fit no cells sit in a separate list that joins every answer. A query the grid cannot settle
 * falls back to the whole area. The constructor fills everything but the labels and the latitude
 * values, which are made when first asked for.
 */
#include "map/area_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "common/portable_math.hpp"
#include "map/alike_places.hpp"
#include "map/geodesy.hpp"
#include "map/limit_box.hpp"
#include "map/position_texts.hpp"

namespace vl {

namespace area_index_detail {

namespace {

// Beyond this latitude a point gets no side of a limit box, so the scans
// measure it wherever it lies: its item is in every answer.
constexpr double kPoleLat = 89.9;
// Points this many degrees of longitude away get no side either.
constexpr double kWrapLon = 179.0;
// An item spread over more cells than this is in every answer instead.
constexpr std::size_t kMostCellsPerItem = 64;
// A wider area gets larger cells rather than more of them.
constexpr double kMostCellsPerSide = 512.0;

// Longitude only has to be finite here, since its wrap is dealt with at query time. A latitude of
// 89.95 is refused, as is one that is not a number.
bool placeable(const Point& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= kPoleLat;
}

// The cell of a coordinate, kept within 0 .. count - 1.
int cell_of(double v, double origin, double size, int count) {
  const double c = std::floor((v - origin) / size);
  // Written as a negation so that a value that is not a number also lands in cell 0 and never
  // reaches the cast.
  if (!(c >= 0.0)) return 0;
  // Compared while still a double, because casting a value too large for an int would be
  // undefined.
  if (c >= count - 1) return count - 1;
  return static_cast<int>(c);
}

}  // namespace

// Finds the extent and cell size, pairs each box with the cells it covers, then packs the pairs
// into one flat array by cell. Boxes of one item must follow each other and items must ascend,
// since both the check for repeats and the order inside a cell rest on it.
Grid::Grid(std::vector<Box> boxes, std::vector<std::uint32_t> always, double cell_m)
    : always_(std::move(always)) {
  // Without boxes rows_ stays 0: cells_near then answers with no cells, and spans_all says that
  // everything is covered.
  if (boxes.empty()) return;
  lat0_ = lon0_ = std::numeric_limits<double>::infinity();
  lat1_ = lon1_ = -std::numeric_limits<double>::infinity();
  for (const Box& b : boxes) {
    lat0_ = std::min(lat0_, b.lat_lo);
    lat1_ = std::max(lat1_, b.lat_hi);
    lon0_ = std::min(lon0_, b.lon_lo);
    lon1_ = std::max(lon1_, b.lon_hi);
  }
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is half as
  // long, so cells get twice as many degrees. The floor of 0.01 keeps the divisor away from zero
  // near a pole.
  const double cosine = std::max(pmath::cos(0.5 * (lat0_ + lat1_) * kDegToRad), 0.01);
  // The larger of the two sizes wins. With 50 m cells, an extent of 102.4 km north to south would
  // need 2048 rows, so the cells grow to 200 m instead.
  cell_lat_ = std::max(cell_m / kMetresPerDegreeLat, (lat1_ - lat0_) / kMostCellsPerSide);
  cell_lon_ = std::max(cell_m / (kMetresPerDegreeLat * cosine), (lon1_ - lon0_) / kMostCellsPerSide);
  // The extra row holds the far edge: an extent of exactly three cells gets four rows, and one of
  // no height still gets one.
  rows_ = static_cast<int>(std::floor((lat1_ - lat0_) / cell_lat_)) + 1;
  cols_ = static_cast<int>(std::floor((lon1_ - lon0_) / cell_lon_)) + 1;

  // (cell, item) in the order of the items, each pair once.
  const std::size_t cells = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_);
  // For each cell the item put there last, the largest value standing for none. One entry is
  // enough because the boxes of an item come together.
  std::vector<std::uint32_t> last(cells, std::numeric_limits<std::uint32_t>::max());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(boxes.size() * 2);
  for (const Box& b : boxes) {
    const int r0 = cell_of(b.lat_lo, lat0_, cell_lat_, rows_);
    const int r1 = cell_of(b.lat_hi, lat0_, cell_lat_, rows_);
    const int c0 = cell_of(b.lon_lo, lon0_, cell_lon_, cols_);
    const int c1 = cell_of(b.lon_hi, lon0_, cell_lon_, cols_);
    // A box of 8 by 8 cells is still entered, one of 9 by 8 is not. Other boxes of the same road
    // may still lie in cells, so roads_near has to remove repeats.
    if (static_cast<std::size_t>(r1 - r0 + 1) * static_cast<std::size_t>(c1 - c0 + 1) > kMostCellsPerItem) {
      always_.push_back(b.item);
      continue;
    }
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + c;
        if (last[cell] == b.item) continue;
        last[cell] = b.item;
        pairs.emplace_back(static_cast<std::uint32_t>(cell), b.item);
      }
    }
  }
  // A road with several oversized segments was added once for each of them.
  std::sort(always_.begin(), always_.end());
  always_.erase(std::unique(always_.begin(), always_.end()), always_.end());

  // Counts go one slot up and are then summed, so that cell c runs from starts_[c] to starts_[c +
  // 1]: counts of 2, 0 and 3 become 0, 2, 2, 5.
  starts_.assign(cells + 1, 0);
  for (const auto& [cell, item] : pairs) ++starts_[cell + 1];
  for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
  items_.resize(pairs.size());
  // The next free slot of each cell, a copy because starts_ must keep the beginnings.
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  for (const auto& [cell, item] : pairs) items_[fill[cell]++] = item;
}

// Turns a reach into a range of cells. The default range is empty, with its last row before its
// first, so loops over it do nothing; callers still have to add the items of always().
Grid::Cells Grid::cells_near(const Point& at, double reach_m) const {
  Cells c;
  if (rows_ == 0) return c;
  const LimitBox box(at, reach_m);
  // A box that bounds nothing, or points so far east or west that they get
  // no side of it: the grid cannot tell.
  if (!box.bounded() || !(lon1_ - at.lon < kWrapLon && at.lon - lon0_ < kWrapLon)) {
    // The ranges stay empty here, so a caller has to test this flag before it loops over rows.
    c.all = true;
    return c;
  }
  const double lat_lo = at.lat - box.lat_reach();
  const double lat_hi = at.lat + box.lat_reach();
  const double lon_lo = at.lon - box.lon_reach();
  const double lon_hi = at.lon + box.lon_reach();
  // cell_of pulls outside values to the edge cells, so a reach that misses the extent must be
  // caught before it.
  if (lat_hi < lat0_ || lat_lo > lat1_ || lon_hi < lon0_ || lon_lo > lon1_) return c;
  c.row0 = cell_of(lat_lo, lat0_, cell_lat_, rows_);
  c.row1 = cell_of(lat_hi, lat0_, cell_lat_, rows_);
  c.col0 = cell_of(lon_lo, lon0_, cell_lon_, cols_);
  c.col1 = cell_of(lon_hi, lon0_, cell_lon_, cols_);
  // visit_places_near grows its rings from this cell, so it has to lie in the range even when the
  // position is outside the extent.
  c.centre_row = std::clamp(cell_of(at.lat, lat0_, cell_lat_, rows_), c.row0, c.row1);
  c.centre_col = std::clamp(cell_of(at.lon, lon0_, cell_lon_, cols_), c.col0, c.col1);
  return c;
}

}  // namespace area_index_detail

namespace {

using area_index_detail::Grid;

// Cells about as wide as the road scans reach, and wider ones for places,
// whose counts reach hundreds of metres and mostly stop early.
constexpr double kRoadCellM = 50.0;
constexpr double kPlaceCellM = 150.0;

// Each segment gets its own box, so a long slanting road takes up the cells along its course and
// not its whole bounding box. One point that cannot be placed sends the entire road to `always`. A
// road without points gets neither, and appears only when the whole area is returned.
Grid road_grid(const Area& area) {
  std::vector<Grid::Box> boxes;
  std::vector<std::uint32_t> always;
  for (std::size_t r = 0; r < area.roads.size(); ++r) {
    const auto item = static_cast<std::uint32_t>(r);
    const std::vector<Point>& pts = area.roads[r].points;
    if (!std::all_of(pts.begin(), pts.end(), area_index_detail::placeable)) {
      always.push_back(item);
      continue;
    }
    // A lone point still names a corner; every other point ends a segment.
    if (pts.size() == 1) boxes.push_back({item, pts[0].lat, pts[0].lat, pts[0].lon, pts[0].lon});
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const Point& a = pts[i - 1];
      const Point& b = pts[i];
      // Spanning both ends lets a segment that passes close by be found even when its ends are far
      // off.
      boxes.push_back({item, std::min(a.lat, b.lat), std::max(a.lat, b.lat), std::min(a.lon, b.lon),
                       std::max(a.lon, b.lon)});
    }
  }
  return Grid(std::move(boxes), std::move(always), kRoadCellM);
}

// A place is either one box without size, which falls in a single cell, or an entry in `always`.
// So it turns up once in a walk over both, and the place queries need not remove repeats.
Grid place_grid(const Area& area) {
  std::vector<Grid::Box> boxes;
  std::vector<std::uint32_t> always;
  for (std::size_t i = 0; i < area.places.size(); ++i) {
    const auto item = static_cast<std::uint32_t>(i);
    const Point& p = area.places[i].point;
    if (area_index_detail::placeable(p)) {
      boxes.push_back({item, p.lat, p.lat, p.lon, p.lon});
    } else {
      always.push_back(item);
    }
  }
  return Grid(std::move(boxes), std::move(always), kPlaceCellM);
}

// Sorting by id brings the occurrences of a node together, so comparing neighbours is enough.
// Positions must match exactly, and a repeated node whose position is not a number counts as a
// disagreement.
bool node_positions_agree(const Area& area) {
  std::vector<std::tuple<std::uint64_t, double, double>> at;
  for (const Road& road : area.roads) {
    // The two lists may differ in length; only nodes that have a point are compared.
    const std::size_t n = std::min(road.nodes.size(), road.points.size());
    for (std::size_t i = 0; i < n; ++i)
      at.emplace_back(road.nodes[i], road.points[i].lat, road.points[i].lon);
  }
  std::sort(at.begin(), at.end(),
            [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  for (std::size_t i = 1; i < at.size(); ++i) {
    const auto& [id, lat, lon] = at[i];
    const auto& [previous_id, previous_lat, previous_lon] = at[i - 1];
    if (id == previous_id && !(lat == previous_lat && lon == previous_lon)) return false;
  }
  return true;
}

std::vector<AreaIndex::NodeOnRoad> nodes_on_roads(const Area& area) {
  std::vector<AreaIndex::NodeOnRoad> out;
  for (std::size_t r = 0; r < area.roads.size(); ++r) {
    const std::vector<std::uint64_t>& nodes = area.roads[r].nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) out.push_back({nodes[i], r, i});
  }
  // The entries were added by road and point, and a stable sort keeps that order within an id. A
  // node that closes a loop is listed twice for its road.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

std::size_t points_of(const Area& area) {
  std::size_t n = 0;
  for (const Road& road : area.roads) n += road.points.size();
  return n;
}

}  // namespace

namespace {

// A few values of the area that another area placed in the same storage
// would hardly share.
std::vector<double> fingerprint_of(const Area& area) {
  std::vector<double> f{area.center.lat, area.center.lon, area.radius, static_cast<double>(area.version)};
  // Only the first and last road are sampled, so the cost does not grow with the area. A single
  // road is entered twice, which does no harm as both sides are built alike.
  for (const Road* road : {area.roads.empty() ? nullptr : &area.roads.front(),
                           area.roads.empty() ? nullptr : &area.roads.back()}) {
    if (road == nullptr || road->points.empty()) continue;
    f.push_back(road->points.front().lat);
    f.push_back(road->points.back().lon);
    f.push_back(static_cast<double>(road->points.size()));
  }
  for (const Place* place : {area.places.empty() ? nullptr : &area.places.front(),
                             area.places.empty() ? nullptr : &area.places.back()}) {
    if (place == nullptr) continue;
    f.push_back(place->point.lat);
    f.push_back(place->point.lon);
  }
  return f;
}

// Two values that are not numbers count as equal, else an area with such a centre would never
// match its own index.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return x == y || (std::isnan(x) && std::isnan(y));
         });
}

}  // namespace

AreaIndex::AreaIndex(const Area& area)
    : roads_(road_grid(area)),
      places_(place_grid(area)),
      road_data_(area.roads.data()),
      road_count_(area.roads.size()),
      place_data_(area.places.data()),
      place_count_(area.places.size()),
      nodes_agree_(node_positions_agree(area)),
      nodes_(nodes_on_roads(area)),
      road_point_count_(points_of(area)),
      own_labels_(area.places.size()),
      name_(area.name),
      fingerprint_(fingerprint_of(area)) {
  // Has to come last: the marks read labels through this index, and own_label needs own_labels_ at
  // its full size.
  row_marks_ = alike_place_marks(area, this);
}

// Addresses alone do not settle it, since a new area can be given the storage of a freed one. The
// fingerprint is worked out only once the cheaper checks agree.
bool AreaIndex::indexes(const Area& area) const {
  return area.roads.data() == road_data_ && area.roads.size() == road_count_ &&
         area.places.data() == place_data_ && area.places.size() == place_count_ && area.name == name_ &&
         same_bits(fingerprint_of(area), fingerprint_);
}

// The comparison looks at the id alone, so the zeros in the probe do not matter. An unknown id
// gives an empty span.
std::span<const AreaIndex::NodeOnRoad> AreaIndex::roads_through(std::uint64_t id) const {
  const auto [first, last] = std::equal_range(nodes_.begin(), nodes_.end(), NodeOnRoad{id, 0, 0},
                                              [](const auto& a, const auto& b) { return a.id < b.id; });
  return {first, last};
}

std::vector<const Road*> AreaIndex::roads_near(const Area& area, const Point& at, double reach_m) const {
  std::vector<const Road*> out;
  const Grid::Cells c = roads_.cells_near(at, reach_m);
  if (c.all) {
    out.reserve(area.roads.size());
    for (const Road& road : area.roads) out.push_back(&road);
    return out;
  }
  std::vector<std::uint32_t> ids(roads_.always().begin(), roads_.always().end());
  for (int row = c.row0; row <= c.row1; ++row) {
    for (int col = c.col0; col <= c.col1; ++col) {
      const std::span<const std::uint32_t> cell = roads_.cell(row, col);
      ids.insert(ids.end(), cell.begin(), cell.end());
    }
  }
  // A road that crosses several cells was collected from each. Sorting puts repeats side by side
  // and restores the area's order: 7, 2, 7 becomes 2, 7.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  out.reserve(ids.size());
  for (std::uint32_t i : ids) out.push_back(&area.roads[i]);
  return out;
}

}  // namespace vl

namespace vl {

std::vector<std::size_t> AreaIndex::places_within(const Area& area, const Point& at, double reach_m) const {
  std::vector<std::pair<double, std::size_t>> keyed = places_within_unordered(area, at, reach_m);
  std::sort(keyed.begin(), keyed.end(), nearer_in_order);
  std::vector<std::size_t> out(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

std::vector<std::pair<double, std::size_t>> AreaIndex::places_within_unordered(const Area& area,
                                                                               const Point& at,
                                                                               double reach_m) const {
  const LocalFrame frame(at);
  std::vector<std::pair<double, std::size_t>> keyed;
  auto take = [&](std::size_t i) {
    const Point& p = area.places[i].point;
    const double d = frame.distance_m(p.lat, p.lon);
    // The reach itself is included. A distance that is not a number fails the test, and such
    // places are left to places_beyond_measure.
    if (d <= reach_m) keyed.emplace_back(d, i);
  };
  const Grid::Cells c = places_.cells_near(at, reach_m);
  if (c.all) {
    for (std::size_t i = 0; i < area.places.size(); ++i) take(i);
  } else {
    for (std::uint32_t i : places_.always()) take(i);
    for (int row = c.row0; row <= c.row1; ++row) {
      for (int col = c.col0; col <= c.col1; ++col) {
        for (std::uint32_t i : places_.cell(row, col)) take(i);
      }
    }
  }
  return keyed;
}

std::vector<std::size_t> AreaIndex::places_beyond_measure(const Area& area, const Point& at) const {
  const LocalFrame frame(at);
  std::vector<std::size_t> out;
  auto take = [&](std::size_t i) {
    const Point& p = area.places[i].point;
    if (std::isnan(frame.distance_m(p.lat, p.lon))) out.push_back(i);
  };
  // From a position of numbers only a place the grid could not place is
  // measured as no number.
  if (!std::isfinite(at.lat) || !std::isfinite(at.lon) || !(std::fabs(at.lat) <= 90.0)) {
    for (std::size_t i = 0; i < area.places.size(); ++i) take(i);
  } else {
    // This list ascends, so the answer keeps the area's order.
    for (std::uint32_t i : places_.always()) take(i);
  }
  return out;
}

std::optional<NearestRoadPoint> AreaIndex::nearest_road_point_within(const Area& area, const Point& at,
                                                                     double limit_m) const {
  const std::vector<const Road*> near = roads_near(area, at, limit_m);
  // The prefix picks the free function; without it the name would find this member.
  return vl::nearest_road_point_within(std::span<const Road* const>(near), at.lat, at.lon, limit_m);
}

std::optional<NearestRoadPoint> AreaIndex::nearest_road_point(const Area& area, const Point& at) const {
  // The nearest point strictly within a reach is the nearest of all.
  for (double reach = 100.0; !roads_.spans_all(roads_.cells_near(at, reach)); reach *= 4.0) {
    if (std::optional<NearestRoadPoint> found = nearest_road_point_within(area, at, reach)) return found;
  }
  return vl::nearest_road_point(area.roads, at.lat, at.lon);
}

// The reference stays good as long as the index, because own_labels_ is not resized after
// construction. `i` must be a valid place of the indexed area.
const std::string& AreaIndex::own_label(const Area& area, std::size_t i) const {
  std::optional<std::string>& label = own_labels_[i];
  if (!label) label = place_own_label(area, i, this);
  return *label;
}

std::span<const LatitudeTrig> AreaIndex::place_latitude_trig(const Area& area) const {
  // The size doubles as the sign that the values were made; an area without places simply gets an
  // empty span.
  if (place_trig_.size() != area.places.size()) {
    place_trig_.resize(area.places.size());
    for (std::size_t i = 0; i < area.places.size(); ++i)
      place_trig_[i] = latitude_trig(area.places[i].point.lat);
  }
  return place_trig_;
}

}  // namespace vl
