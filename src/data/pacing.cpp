/*
 * Spaces out requests made with one context: the first call passes at once, later ones sleep for
 * whatever is left of kRequestSpacing, and a clock that went backwards counts as no time elapsed.
 */
#include "data/worker_context.hpp"

namespace vl {

void pace_request(WorkerContext& context) {
  MonotonicClock& clock = *context.clock;
  if (context.last_request) {
    auto now = clock.now();
    auto elapsed =
        now > *context.last_request ? now - *context.last_request : MonotonicClock::duration::zero();
    if (elapsed < kRequestSpacing) clock.sleep_for(kRequestSpacing - elapsed);
  }
  // Read again after the sleep, so the next spacing counts from the end of this wait.
  context.last_request = clock.now();
}

}  // namespace vl
