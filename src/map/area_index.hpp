#pragma once

// A grid over an area's roads and places, built once per area, so that scans
// around a position repeated every tick look only at what lies near it. Every
// answer holds all that can lie within the reach asked for, so a scan over it
// gives exactly what the same scan over the whole area gives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/point.hpp"
#include "map/geodesy.hpp"
#include "map/nearest.hpp"
#include "map/records.hpp"

namespace vl {

namespace area_index_detail {

// Items by the cells of a grid in degrees. An item that has no place in it
// (odd coordinates, or too large for a few cells) is part of every answer.
class Grid {
 public:
  // The range of cells a query looks at, the centre cell first.
  struct Cells {
    bool all = false;  // the grid cannot tell: every item
    int row0 = 0, row1 = -1, col0 = 0, col1 = -1;
    int centre_row = 0, centre_col = 0;
  };

  // An item's extent in degrees.
  struct Box {
    std::uint32_t item;
    double lat_lo, lat_hi, lon_lo, lon_hi;
  };

  // From the boxes in order of their items; `always` are the items placed
  // in no cell.
  Grid(std::vector<Box> boxes, std::vector<std::uint32_t> always, double cell_m);
  Grid() = default;

  Cells cells_near(const Point& at, double reach_m) const;
  // Whether the cells hold every item placed in the grid.
  bool spans_all(const Cells& c) const {
    return c.all || rows_ == 0 || (c.row0 == 0 && c.row1 == rows_ - 1 && c.col0 == 0 && c.col1 == cols_ - 1);
  }
  std::span<const std::uint32_t> cell(int row, int col) const {
    const std::size_t c = static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + col;
    return {items_.data() + starts_[c], items_.data() + starts_[c + 1]};
  }
  std::span<const std::uint32_t> always() const { return always_; }

 private:
  double lat0_ = 0.0, lon0_ = 0.0;
  double cell_lat_ = 1.0, cell_lon_ = 1.0;
  double lat1_ = 0.0, lon1_ = 0.0;  // the far edges of the items
  int rows_ = 0, cols_ = 0;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> items_;
  std::vector<std::uint32_t> always_;
};

}  // namespace area_index_detail

class AreaIndex {
 public:
  explicit AreaIndex(const Area& area);

  // Whether the index was built from this area's roads and places as they
  // are stored now. An area edited in place keeps its storage, so whoever
  // edits one builds its index again.
  bool indexes(const Area& area) const;

  // The roads with a point or a segment that may lie within `reach_m` of
  // `at`, each once and in the area's order (of `area`, the one indexed).
  std::vector<const Road*> roads_near(const Area& area, const Point& at, double reach_m) const;

  // Calls visit(place) for every place that may lie within `reach_m` of `at`,
  // in no set order but the nearest cells first, until visit returns false.
  template <class Visit>
  void visit_places_near(const Area& area, const Point& at, double reach_m, Visit&& visit) const;

  // The places within `reach_m` of `at` (haversine_m at most the reach), in
  // the order places_by_distance gives them.
  std::vector<std::size_t> places_within(const Area& area, const Point& at, double reach_m) const;
  // The same places with their distances, in no order, for a caller that
  // takes only the nearest few (nearer_in_order orders them).
  std::vector<std::pair<double, std::size_t>> places_within_unordered(const Area& area, const Point& at,
                                                                      double reach_m) const;

  // The places whose distance from `at` is not a number, in the area's
  // order; they come after all others in places_by_distance.
  std::vector<std::size_t> places_beyond_measure(const Area& area, const Point& at) const;

  // The first `count` places that keep(index) accepts, in the order of
  // places_by_distance, looked for in ever wider reaches around `at`.
  template <class Keep>
  std::vector<std::size_t> nearest_places(const Area& area, const Point& at, std::size_t count,
                                          Keep&& keep) const;

  // What nearest_road_point gives over the whole area, and what
  // nearest_road_point_within gives with the limit.
  std::optional<NearestRoadPoint> nearest_road_point(const Area& area, const Point& at) const;
  std::optional<NearestRoadPoint> nearest_road_point_within(const Area& area, const Point& at,
                                                            double limit_m) const;

  // place_own_label of the place at `i`, made the first time it is asked
  // for and kept with the index.
  const std::string& own_label(const Area& area, std::size_t i) const;

  // alike_place_marks of the area, made with the index: the first list of a
  // map would wait for them otherwise.
  std::span<const std::uint8_t> row_marks() const { return row_marks_; }

  // latitude_trig of every place's latitude, in the area's order, made the
  // first time it is asked for.
  std::span<const LatitudeTrig> place_latitude_trig(const Area& area) const;

  // Whether every node id stands at one position wherever it occurs, which a
  // corner search over the roads near relies on.
  bool nodes_agree() const { return nodes_agree_; }

  // Each road and point index that carries a node id, in the area's order.
  struct NodeOnRoad {
    std::uint64_t id = 0;
    std::size_t road = 0;
    std::size_t index = 0;
  };
  std::span<const NodeOnRoad> roads_through(std::uint64_t id) const;
  // The points of every road together.
  std::size_t road_point_count() const { return road_point_count_; }

 private:
  area_index_detail::Grid roads_;
  area_index_detail::Grid places_;
  const Road* road_data_ = nullptr;
  std::size_t road_count_ = 0;
  const Place* place_data_ = nullptr;
  std::size_t place_count_ = 0;
  bool nodes_agree_ = true;
  std::vector<NodeOnRoad> nodes_;  // by id, then in the area's order
  std::size_t road_point_count_ = 0;
  mutable std::vector<std::optional<std::string>> own_labels_;
  mutable std::vector<LatitudeTrig> place_trig_;
  std::vector<std::uint8_t> row_marks_;
  std::string name_;
  std::vector<double> fingerprint_;
};

template <class Keep>
std::vector<std::size_t> AreaIndex::nearest_places(const Area& area, const Point& at, std::size_t count,
                                                   Keep&& keep) const {
  std::vector<std::size_t> kept;
  if (count == 0) return kept;
  // A reach holds the first places of the whole order: every place beyond
  // it is farther than every place within.
  for (double reach = 200.0; !places_.spans_all(places_.cells_near(at, reach)); reach *= 4.0) {
    kept.clear();
    for (std::size_t i : places_within(area, at, reach)) {
      if (!keep(i)) continue;
      kept.push_back(i);
      if (kept.size() == count) return kept;
    }
  }
  kept.clear();
  for (std::size_t i : places_by_distance(area, at.lat, at.lon)) {
    if (!keep(i)) continue;
    kept.push_back(i);
    if (kept.size() == count) break;
  }
  return kept;
}

template <class Visit>
void AreaIndex::visit_places_near(const Area& area, const Point& at, double reach_m, Visit&& visit) const {
  const area_index_detail::Grid::Cells c = places_.cells_near(at, reach_m);
  if (c.all) {
    for (const Place& place : area.places) {
      if (!visit(place)) return;
    }
    return;
  }
  for (std::uint32_t i : places_.always()) {
    if (!visit(area.places[i])) return;
  }
  if (c.row0 > c.row1 || c.col0 > c.col1) return;
  // Ring by ring around the centre, so that a count that stops early
  // measures mostly places that count.
  const int rings =
      std::max({c.centre_row - c.row0, c.row1 - c.centre_row, c.centre_col - c.col0, c.col1 - c.centre_col});
  for (int k = 0; k <= rings; ++k) {
    for (int row = std::max(c.row0, c.centre_row - k); row <= std::min(c.row1, c.centre_row + k); ++row) {
      const bool edge_row = row == c.centre_row - k || row == c.centre_row + k;
      const int step = edge_row ? 1 : 2 * k;
      for (int col = c.centre_col - k; col <= c.centre_col + k; col += step) {
        if (col < c.col0 || col > c.col1) continue;
        for (std::uint32_t i : places_.cell(row, col)) {
          if (!visit(area.places[i])) return;
        }
      }
    }
  }
}

}  // namespace vl
