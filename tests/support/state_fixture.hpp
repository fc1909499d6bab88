#pragma once

// An application state wired to the in-memory window and speech, a manual
// clock and a request channel whose receiving end the test holds.

#include <optional>
#include <vector>

#include "app/app_state.hpp"
#include "platform/native/memory_window.hpp"
#include "support/manual_clock.hpp"
#include "worker/worker.hpp"

namespace vl::ui::testing {

using vl::testing::ManualClock;

struct StateFixture {
  StateFixture() {
    WorkerChannels channels = make_worker_channels();
    state.requests.tx = std::move(channels.request_tx);
    requests.emplace(std::move(channels.request_rx));
    state.window = &window;
    state.nvda = &speech;
    state.speech.window_shown = true;
    state.clock = &clock;
  }

  // Every request sent so far, taken off the channel.
  std::vector<WorkerRequest> sent() {
    std::vector<WorkerRequest> out;
    while (auto r = requests->try_receive()) out.push_back(std::move(*r));
    return out;
  }
  // The worker is gone: sends fail from now on.
  void stop_worker() { requests.reset(); }

  native::MemoryWindow window;
  native::RecordingSpeech speech;
  ManualClock clock;
  AppState state;
  std::optional<RequestReceiver> requests;
};

}  // namespace vl::ui::testing
