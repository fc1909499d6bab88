#include "common/clock.hpp"

#include <thread>

namespace vl {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

MonotonicClock& steady_monotonic_clock() {
  // Never destroyed: the detached worker may still read it at exit.
  static auto& clock = *new SteadyClock;
  return clock;
}

}  // namespace vl
