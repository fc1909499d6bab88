#pragma once

// The index of the map in use, shared by every key and by the drive: built
// when first asked for after the map changes, so that a key looks only at
// what lies near the position.

#include <memory>
#include <vector>

#include "map/area_index.hpp"
#include "map/categories.hpp"

namespace vl::ui {

struct AppState;

const AreaIndex& map_index(const AppState& state);
std::shared_ptr<const AreaIndex> shared_map_index(const AppState& state);

// category_rows of the map in use, counted once per map.
const std::vector<CategoryRow>& map_category_rows(const AppState& state);

}  // namespace vl::ui
