#include "explore/street_preview.hpp"

#include <algorithm>
#include <string_view>

#include "app/app_state.hpp"
#include "app/lists.hpp"
#include "app/map_index.hpp"
#include "app/speech.hpp"
#include "common/format.hpp"
#include "common/numeric.hpp"
#include "explore/moving.hpp"
#include "map/area_index.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl::explore {
namespace {

// Walks the road from index `h` in `direction` to its end or the next
// junction; a walk shorter than 1 m or back onto the origin is no choice.
std::optional<RoadChoice> walk(const Road& road, std::size_t h, int direction, const Point& origin,
                               const AreaIndex& index) {
  const std::size_t last = road.points.size() - 1;
  if ((direction < 0 && h == 0) || (direction > 0 && h == last)) return std::nullopt;
  std::size_t i = h;
  double length_m = 0.0;
  for (;;) {
    const std::size_t next = direction < 0 ? i - 1 : i + 1;
    length_m += haversine_m(road.points[i], road.points[next]);
    i = next;
    if (i == 0 || i == last || index.is_junction(road.nodes[i])) break;
  }
  const Point& stop = road.points[i];
  if (!(length_m >= 1.0) || (stop.lat == origin.lat && stop.lon == origin.lon)) return std::nullopt;
  const Point& first_step = road.points[direction < 0 ? h - 1 : h + 1];
  return RoadChoice{
      road.name, origin.lat, origin.lon, stop.lat, stop.lon, initial_bearing(origin, first_step), length_m};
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
  std::optional<AreaIndex> own;
  if (index == nullptr) index = &own.emplace(area);
  // The nearest node counts only within the radius, and so does every road
  // through it where each node has one position.
  const std::vector<const Road*> near = index->roads_near(area, Point{lat, lon}, kDecisionPointRadiusM);
  const std::optional<RoadNode> node = nearest_node_of(near, lat, lon);
  if (!node || !(haversine_m(lat, lon, node->point.lat, node->point.lon) <= kDecisionPointRadiusM)) return {};

  std::vector<const Road*> all;
  if (!index->nodes_agree()) {
    for (const Road& road : area.roads) all.push_back(&road);
  }
  std::vector<RoadChoice> found;
  for (const Road* road_pointer : index->nodes_agree() ? near : all) {
    const Road& road = *road_pointer;
    if (road.nodes.size() != road.points.size()) continue;
    for (std::size_t h = 0; h < road.nodes.size(); ++h) {
      if (road.nodes[h] != node->id) continue;
      for (int direction : {-1, +1}) {
        if (std::optional<RoadChoice> choice = walk(road, h, direction, node->point, *index)) {
          found.push_back(std::move(*choice));
        }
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

}  // namespace

std::string road_choice_label(const RoadChoice& choice) {
  return choice.name + " toward " + std::string(compass_name(choice.bearing)) + ". " +
         format_fixed(choice.length_m, 0) + " metres to the next junction or road end.";
}

void take_road_choice(AppState& state) {
  const std::optional<std::size_t> i = ui::selected_row_index(state);
  if (!i || *i >= state.road_choices.size()) {
    ui::announce(state, ui::kChooseRoadFirst);
    return;
  }
  const RoadChoice choice = state.road_choices[*i];
  move_to(state, choice.target_lat, choice.target_lon, choice.bearing);
  ui::open_street_preview(state);
}

}  // namespace vl::explore

namespace vl::ui {

void open_street_preview(AppState& state) {
  if (state.driving.google_mode) {
    announce(state, explore::kStreetPreviewGoogle);
    return;
  }
  state.road_choices = explore::road_choices_at(state.area, state.lat, state.lon, &map_index(state));
  if (state.road_choices.empty()) {
    show_screen(state, Screen::Explore);
    state.window->set_focus(state.walk_button);
    announce(state, explore::kNoDecisionPoint);
    return;
  }
  std::vector<ListRow> rows;
  for (const explore::RoadChoice& choice : state.road_choices) {
    rows.push_back({explore::road_choice_label(choice), choice.target_lat, choice.target_lon,
                    explore::road_end_name(choice)});
  }
  state.list_rows = std::move(rows);
  state.list_page = 0;
  state.list_kind = ListKind::RoadChoices;
  show_screen(state, Screen::StreetPreview);
  fill_list(state);
  state.window->set_focus(state.places_list);
  const explore::RoadChoice& first = state.road_choices.front();
  announce(state,
           "Street preview: " + format_uint(state.road_choices.size()) +
               " road choices at the nearest decision point, " +
               format_fixed(haversine_m(state.lat, state.lon, first.origin_lat, first.origin_lon), 0) +
               " metres away. Up and Down browse; Page Up and Down change pages; Enter moves to the next "
               "decision point; Escape returns to free walking.");
}

}  // namespace vl::ui
