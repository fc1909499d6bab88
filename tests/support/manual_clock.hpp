#pragma once

// A monotonic clock that moves only when a test says so.

#include <chrono>

#include "data/clock.hpp"

namespace vl::testing {

class ManualClock final : public MonotonicClock {
 public:
  time_point now() override { return now_; }
  void sleep_for(duration d) override { now_ += d; }
  void advance(duration d) { now_ += d; }

 private:
  time_point now_{std::chrono::hours(1)};
};

}  // namespace vl::testing
