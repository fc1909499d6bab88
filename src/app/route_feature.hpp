#pragma once

// The record of the walking route, held by the application state.

#include <optional>

#include "navigation/following.hpp"

namespace vl::ui {

// The walking route being followed, and one asked for.
struct RouteFeature {
  std::optional<ActiveRoute> active;
  // The last walking route was asked for from the walk view.
  bool asked_from_walk = false;
  // A walking route asked of the worker and not yet answered or cancelled.
  bool pending = false;
};

}  // namespace vl::ui
