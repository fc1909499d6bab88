/*
 * Drives the pacing of requests with a hand-moved clock, checking both the time slept and the
 * start stamp that each call leaves in the context for the next.
 */
#include <gtest/gtest.h>

#include "data/worker_context.hpp"
#include "support/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using vl::testing::ManualClock;

TEST(Pacing, PacedRequestsStartTwoSecondsApartFromStartToStart) {
  struct Case {
    const char* name;
    std::chrono::milliseconds gap;  // from the previous paced start to this call
    std::chrono::milliseconds wait;
  };
  const Case cases[] = {
      {"half a second after", 500ms, 1500ms},
      {"right after", 0ms, 2000ms},
      {"exactly two seconds after", 2000ms, 0ms},
      {"long after", 7000ms, 0ms},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    vl::WorkerContext context;
    context.clock = &clock;
    pace_request(context);
    EXPECT_EQ(clock.slept, 0ms) << c.name << ": the first paced request waited";
    // Copied, because the second call overwrites the stamp.
    auto first = *context.last_request;
    clock.advance(c.gap);
    pace_request(context);
    EXPECT_EQ(clock.slept, c.wait) << c.name;
    // The stamp is taken after the wait: 500ms gap plus 1500ms slept gives 2000ms.
    EXPECT_EQ(*context.last_request - first, std::max<std::chrono::milliseconds>(c.gap, 2000ms)) << c.name;
  }
}

TEST(Pacing, AClockReadEarlierThanTheStampCountsAsNoTimeElapsed) {
  ManualClock clock;
  vl::WorkerContext context;
  context.clock = &clock;
  pace_request(context);
  // Plain subtraction would give minus 5s elapsed and a 7s wait.
  clock.set(*context.last_request - 5s);
  pace_request(context);
  EXPECT_EQ(clock.slept, 2s);
}

}  // namespace
