#pragma once

// The sentences of caches that could not be written, as the store queues
// them for the user-interface thread.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/store.hpp"

namespace vl::testing {

// Whether exactly one sentence waits, beginning with `start`; takes it.
inline ::testing::AssertionResult told_once(std::string_view start) {
  const std::vector<std::string> notices = take_not_kept_notices();
  if (notices.size() != 1) return ::testing::AssertionFailure() << notices.size() << " sentences wait";
  if (!notices[0].starts_with(start)) return ::testing::AssertionFailure() << "said: " << notices[0];
  return ::testing::AssertionSuccess();
}

}  // namespace vl::testing
