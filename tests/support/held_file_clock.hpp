#pragma once

// A manual clock for the retries of a move over a file another program
// holds, set while the object lives: the retries then take no time, and
// the test reads how long they waited.

#include "data/atomic_write.hpp"
#include "support/manual_clock.hpp"

namespace vl::testing {

class HeldFileClock {
 public:
  HeldFileClock() { set_held_file_retry_clock(&clock); }
  ~HeldFileClock() { set_held_file_retry_clock(nullptr); }
  HeldFileClock(const HeldFileClock&) = delete;
  HeldFileClock& operator=(const HeldFileClock&) = delete;

  ManualClock clock;
};

}  // namespace vl::testing
