#pragma once

// Street Preview: the roads that leave the mapped road node nearest the
// position, one choice per direction, each walked to the next junction or
// the road's end; and taking one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/walk_state.hpp"
#include "common/point.hpp"
#include "map/records.hpp"

namespace vl {
class AreaIndex;
}

namespace vl::ui {
struct AppState;
}

namespace vl::explore {

using ui::AppState;

inline constexpr double kDecisionPointRadiusM = 120.0;
inline constexpr std::size_t kMaxRoadChoices = 16;

inline constexpr char kStreetPreviewGoogle[] =
    "Street Preview needs road geometry, which Google Maps does not provide to this mode. Free walking, "
    "places, addresses, and routes remain available.";
inline constexpr char kNoDecisionPoint[] =
    "No road decision point within 120 metres. Move closer to a mapped street or press S to snap to one.";

// The node id and position of the road node nearest the position, over
// every road's (node, point) pairs; the first of equally near ones.
struct RoadNode {
  std::uint64_t id = 0;
  Point point;
};
std::optional<RoadNode> nearest_road_node(const Area& area, double lat, double lon);

// The choices at the nearest node within 120 m, clockwise from north, one
// per road name and 15-degree sector, at most 16; none without such a node.
// With the area's index, the same from the roads near the position.
std::vector<RoadChoice> road_choices_at(const Area& area, double lat, double lon,
                                        const AreaIndex* index = nullptr);

// "{name} toward {compass word}. {metres} metres to the next junction or road end."
std::string road_choice_label(const RoadChoice& choice);

// Enter on a road choice: moves to its end facing along it, then previews
// there again.
void take_road_choice(AppState& state);

}  // namespace vl::explore

namespace vl::ui {

// V: the roads leaving the nearest decision point, on the Street Preview list.
void open_street_preview(AppState& state);

}  // namespace vl::ui
