#pragma once

// The monotonic clock of the worker, injected so that tests never sleep.

#include <chrono>

namespace vl {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~MonotonicClock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(duration d) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for; shared, stateless.
MonotonicClock& steady_monotonic_clock();

}  // namespace vl
