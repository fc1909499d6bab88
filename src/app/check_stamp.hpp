#pragma once

// The instant of the user-interface clock, and where and when a periodic
// request was last made.

#include <optional>

#include "common/clock.hpp"

namespace vl::ui {

using Instant = MonotonicClock::time_point;

// Where and when the last periodic request of one kind was made; the
// instant is absent until the first one.
struct CheckStamp {
  double lat = 0.0;
  double lon = 0.0;
  std::optional<Instant> at;
};

}  // namespace vl::ui
