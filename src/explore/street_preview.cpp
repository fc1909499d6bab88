#include "explore/street_preview.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/speech.hpp"
#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"
#include "explore/moving.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl::explore {
namespace {

using NodeAt = AreaIndex::NodeOnRoad;

// Where OpenStreetMap ends a way at the date line, the way on the other
// side begins at a node of its own: two way ends this near at -180 and +180
// are one node.
constexpr double kDateLineJoinM = 1.0;

bool at_date_line(const Point& p) { return std::fabs(p.lon) == 180.0; }

// Where each node id lies on the roads, from the map's index, or else
// gathered from every road for this one press. A node at the date line lies
// also where the way ends that goes on across it.
class NodePlaces {
 public:
  NodePlaces(const Area& area, const AreaIndex& index) : area_(&area), index_(&index) {}
  explicit NodePlaces(const Area& area) : area_(&area) {
    for (std::size_t r = 0; r < area.roads.size(); ++r) {
      const std::vector<std::uint64_t>& nodes = area.roads[r].nodes;
      for (std::size_t i = 0; i < nodes.size(); ++i) map_[nodes[i]].push_back({nodes[i], r, i});
    }
  }

  // `at` is the node's position.
  std::span<const NodeAt> operator()(std::uint64_t id, const Point& at) const {
    const std::span<const NodeAt> own = of(id);
    if (!at_date_line(at)) return own;
    auto [found, inserted] = joined_.try_emplace(id);
    if (inserted) {
      found->second.assign(own.begin(), own.end());
      // Rare enough to look through every road's ends.
      for (const Road& road : area_->roads) {
        if (road.points.empty() || road.nodes.size() != road.points.size()) continue;
        for (const std::size_t end : {std::size_t{0}, road.points.size() - 1}) {
          const Point& p = road.points[end];
          const std::uint64_t other = road.nodes[end];
          if (other == id || !at_date_line(p) || p.lon == at.lon || !(haversine_m(p, at) <= kDateLineJoinM))
            continue;
          const bool known = std::any_of(found->second.begin(), found->second.end(),
                                         [&](const NodeAt& n) { return n.id == other; });
          if (known) continue;
          const std::span<const NodeAt> across = of(other);
          found->second.insert(found->second.end(), across.begin(), across.end());
        }
      }
    }
    return found->second;
  }

 private:
  std::span<const NodeAt> of(std::uint64_t id) const {
    if (index_ != nullptr) return index_->roads_through(id);
    const auto found = map_.find(id);
    if (found == map_.end()) return {};
    return found->second;
  }

  const Area* area_;
  const AreaIndex* index_ = nullptr;
  std::unordered_map<std::uint64_t, std::vector<NodeAt>> map_;
  mutable std::unordered_map<std::uint64_t, std::vector<NodeAt>> joined_;
};

bool walkable(const Road& road) { return road.nodes.size() == road.points.size(); }

// The road directions that leave a node: one per neighbouring point of
// every road through it.
std::size_t directions_at(const Area& area, std::span<const NodeAt> at) {
  std::size_t n = 0;
  for (const NodeAt& place : at) {
    const std::size_t size = area.roads[place.road].nodes.size();
    n += (place.index > 0 ? 1 : 0) + (place.index + 1 < size ? 1 : 0);
  }
  return n;
}

// Walks from index `h` of road `r` in `direction` to the next junction (three
// or more directions) or road end (one, or a way that another road goes on
// from). Where two directions meet, the road goes on, also from the end of
// one way into the next of its name. A walk shorter than 1 m or back onto
// the origin (any of `origin_ids`) is no choice.
std::optional<RoadChoice> walk(const Area& area, std::size_t r, std::size_t h, int direction,
                               const RoadNode& origin, std::span<const std::uint64_t> origin_ids,
                               const NodePlaces& places, std::size_t longest) {
  const Road& first = area.roads[r];
  if ((direction < 0 && h == 0) || (direction > 0 && h + 1 == first.points.size())) return std::nullopt;
  const int first_direction = direction;
  const Road* road = &first;
  std::size_t i = h;
  double length_m = 0.0;
  bool back = false;
  std::span<const NodeAt> found;
  for (std::size_t steps = 0; steps < longest; ++steps) {
    const std::size_t next = direction < 0 ? i - 1 : i + 1;
    length_m += haversine_m(road->points[i], road->points[next]);
    i = next;
    const std::uint64_t id = road->nodes[i];
    found = places(id, road->points[i]);
    if (std::find(origin_ids.begin(), origin_ids.end(), id) != origin_ids.end()) {
      back = true;
      break;
    }
    if (directions_at(area, found) != 2) break;
    if (i > 0 && i + 1 < road->points.size()) continue;
    // The end of a way that another way, or its own other end, continues.
    const std::size_t here_road = static_cast<std::size_t>(road - area.roads.data());
    const auto other = std::find_if(found.begin(), found.end(), [&](const NodeAt& at) {
      return !(at.road == here_road && at.index == i);
    });
    if (other == found.end() || !walkable(area.roads[other->road]) ||
        area.roads[other->road].name != road->name)
      break;
    road = &area.roads[other->road];
    i = other->index;
    direction = i > 0 ? -1 : +1;
  }
  const Point& stop = road->points[i];
  if (!(length_m >= 1.0) || back || (stop.lat == origin.point.lat && stop.lon == origin.point.lon))
    return std::nullopt;
  const Point& first_step = first.points[first_direction < 0 ? h - 1 : h + 1];
  return RoadChoice{first.name,       origin.point.lat,
                    origin.point.lon, stop.lat,
                    stop.lon,         initial_bearing(origin.point, first_step),
                    length_m,         directions_at(area, found) >= 3};
}

std::int32_t sector(double bearing) { return saturating_cast<std::int32_t>(round_half_away(bearing / 15.0)); }

const Road& deref(const Road& road) { return road; }
const Road& deref(const Road* road) { return *road; }

template <class Roads>
std::optional<RoadNode> nearest_node_of(const Roads& roads, double lat, double lon) {
  std::optional<RoadNode> best;
  double best_m = 0.0;
  for (const auto& road_or_pointer : roads) {
    const Road& road = deref(road_or_pointer);
    const std::size_t n = std::min(road.nodes.size(), road.points.size());
    for (std::size_t i = 0; i < n; ++i) {
      const double d = haversine_m(lat, lon, road.points[i].lat, road.points[i].lon);
      if (!best || distance_less(d, best_m)) {
        best = RoadNode{road.nodes[i], road.points[i]};
        best_m = d;
      }
    }
  }
  return best;
}

}  // namespace

std::optional<RoadNode> nearest_road_node(const Area& area, double lat, double lon) {
  return nearest_node_of(area.roads, lat, lon);
}

std::vector<RoadChoice> road_choices_at(const Area& area, double lat, double lon, const AreaIndex* index) {
  // The nearest node counts only within the radius, so the roads near hold it.
  const std::optional<RoadNode> node =
      index != nullptr
          ? nearest_node_of(index->roads_near(area, Point{lat, lon}, kDecisionPointRadiusM), lat, lon)
          : nearest_road_node(area, lat, lon);
  if (!node || !(haversine_m(lat, lon, node->point.lat, node->point.lon) <= kDecisionPointRadiusM)) return {};

  const NodePlaces places = index != nullptr ? NodePlaces(area, *index) : NodePlaces(area);
  // A walk passes each point at most once, but for a loop of ways.
  std::size_t longest = 0;
  if (index != nullptr) {
    longest = index->road_point_count();
  } else {
    for (const Road& road : area.roads) longest += road.points.size();
  }
  const std::span<const NodeAt> origin = places(node->id, node->point);
  std::vector<std::uint64_t> origin_ids;
  for (const NodeAt& at : origin) origin_ids.push_back(at.id);
  std::vector<RoadChoice> found;
  for (const NodeAt& at : origin) {
    if (!walkable(area.roads[at.road])) continue;
    for (int direction : {-1, +1}) {
      if (std::optional<RoadChoice> choice =
              walk(area, at.road, at.index, direction, *node, origin_ids, places, longest)) {
        found.push_back(std::move(*choice));
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const RoadChoice& a, const RoadChoice& b) {
    return distance_less(a.bearing, b.bearing);
  });

  std::vector<RoadChoice> kept;
  for (RoadChoice& choice : found) {
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const RoadChoice& k) {
      return k.name == choice.name && sector(k.bearing) == sector(choice.bearing);
    });
    if (seen) continue;
    kept.push_back(std::move(choice));
    if (kept.size() == kMaxRoadChoices) break;
  }
  return kept;
}

namespace {

// The choice as a destination.
std::string road_end_name(const RoadChoice& choice) { return choice.name + " road end"; }

// Where a taken choice lands: the corner there, else the junction or road
// end of the road walked.
std::string landing_text(const RoadChoice& choice, const std::optional<StreetAnnouncement>& street) {
  if (street && street->text.starts_with("At corner of ")) return street->text + ".";
  return (choice.junction ? "At a junction on " : "At the end of ") + choice.name + ".";
}

}  // namespace

std::string road_choice_label(const RoadChoice& choice) {
  return choice.name + " toward " + std::string(compass_name(choice.bearing)) + ". " +
         counted(format_fixed(choice.length_m, 0), "metre", "metres") + " to the next junction or road end.";
}

void take_road_choice(AppState& state) {
  const std::optional<std::size_t> i = ui::selected_row_index(state);
  if (!i || *i >= state.lists.road_choices.size()) {
    ui::announce(state, ui::kChooseRoadFirst);
    return;
  }
  const RoadChoice choice = state.lists.road_choices[*i];
  // The landing is said whole below, so the move leaves out its street.
  WalkAnnouncer& memory = state.walk.announcer;
  const std::optional<std::string> street_said = memory.announced_street_key;
  const std::optional<StreetAnnouncement> street =
      corner_description(state.area, choice.target_lat, choice.target_lon, &ui::map_index(state));
  if (street) memory.announced_street_key = street->key;
  if (!move_to(state, choice.target_lat, choice.target_lon, choice.bearing)) {
    memory.announced_street_key = street_said;
    return;
  }
  ui::announce(state, landing_text(choice, street));
  ui::open_street_preview(state);
}

}  // namespace vl::explore

namespace vl::ui {

void open_street_preview(AppState& state) {
  if (state.settings.google_mode) {
    announce(state, explore::kStreetPreviewGoogle);
    return;
  }
  state.lists.road_choices =
      explore::road_choices_at(state.area, state.walk.lat, state.walk.lon, &map_index(state));
  if (state.lists.road_choices.empty()) {
    show_screen(state, Screen::Explore);
    state.window->set_focus(state.controls.walk_button);
    announce(state, explore::kNoDecisionPoint);
    return;
  }
  std::vector<ListRow> rows;
  for (const explore::RoadChoice& choice : state.lists.road_choices) {
    rows.push_back({explore::road_choice_label(choice), choice.target_lat, choice.target_lon,
                    explore::road_end_name(choice)});
  }
  state.lists.rows = std::move(rows);
  state.lists.page = 0;
  state.lists.kind = ListKind::RoadChoices;
  show_screen(state, Screen::StreetPreview);
  fill_list(state);
  state.window->set_focus(state.controls.places_list);
  const explore::RoadChoice& first = state.lists.road_choices.front();
  announce(
      state,
      "Street preview: " + counted(state.lists.road_choices.size(), "road choice", "road choices") +
          " at the nearest decision point, " +
          counted(format_fixed(
                      haversine_m(state.walk.lat, state.walk.lon, first.origin_lat, first.origin_lon), 0),
                  "metre", "metres") +
          " away. Up and Down browse; Page Up and Down change pages; Enter moves to the next "
          "decision point; Escape returns to free walking.");
}

}  // namespace vl::ui
