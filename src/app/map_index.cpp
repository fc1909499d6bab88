#include "app/map_index.hpp"

#include "app/app_state.hpp"

namespace vl::ui {

std::shared_ptr<const AreaIndex> shared_map_index(const AppState& state) {
  if (!state.map_index || !state.map_index->indexes(state.area)) {
    state.map_index = std::make_shared<const AreaIndex>(state.area);
  }
  return state.map_index;
}

const AreaIndex& map_index(const AppState& state) { return *shared_map_index(state); }

const std::vector<CategoryRow>& map_category_rows(const AppState& state) {
  // Kept with the index it was counted beside, which is made again whenever
  // the map changes.
  struct Counted {
    std::weak_ptr<const AreaIndex> of;
    std::vector<CategoryRow> rows;
  };
  static Counted counted;
  const std::shared_ptr<const AreaIndex> index = shared_map_index(state);
  if (counted.of.lock() != index) {
    counted.rows = category_rows(state.area, index.get());
    counted.of = index;
  }
  return counted.rows;
}

}  // namespace vl::ui
