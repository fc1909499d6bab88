#pragma once

// A monotonic clock that moves only when a test, or a sleep of the code under
// test, moves it.

#include <chrono>

#include "common/clock.hpp"

namespace vl::testing {

class ManualClock final : public MonotonicClock {
 public:
  time_point now() override { return now_; }
  void sleep_for(duration d) override {
    slept += d;
    now_ += d;
  }
  void advance(duration d) { now_ += d; }
  void set(time_point t) { now_ = t; }

  // All the code under test has slept.
  duration slept{0};

 private:
  time_point now_{std::chrono::hours(1)};
};

}  // namespace vl::testing
