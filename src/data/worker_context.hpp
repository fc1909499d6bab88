#pragma once

// The worker's state lent by reference to every request function.

#include <memory>
#include <optional>

#include "data/clock.hpp"
#include "data/http.hpp"

namespace vl {

struct WorkerContext {
  std::optional<MonotonicClock::time_point> last_request;  // start of the last paced request
  std::shared_ptr<HttpClient> client;
  bool google_mode = false;
  MonotonicClock* clock = &steady_monotonic_clock();
};

inline constexpr std::chrono::seconds kRequestSpacing{2};

// Taken immediately before each request to a free service is sent (after any
// cache lookup): waits until 2 s have passed since the start of the previous
// paced request, then stamps `last_request` with the time read after the wait.
void pace_request(WorkerContext& context);

}  // namespace vl
