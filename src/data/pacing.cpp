#include <thread>

#include "data/worker_context.hpp"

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

void pace_request(WorkerContext& context) {
  MonotonicClock& clock = *context.clock;
  if (context.last_request) {
    auto now = clock.now();
    auto elapsed =
        now > *context.last_request ? now - *context.last_request : MonotonicClock::duration::zero();
    if (elapsed < kRequestSpacing) clock.sleep_for(kRequestSpacing - elapsed);
  }
  context.last_request = clock.now();
}

}  // namespace vl
