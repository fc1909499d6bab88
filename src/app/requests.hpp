#pragma once

// The one way out for the requests a user starts and waits for, those of
// Gate::one_at_a_time in worker/messages.hpp (searches, neighbourhood loads,
// walking and driving routes, a place description asked for by key): at most
// one of them is in flight at a time.

#include <string_view>
#include <utility>

#include "worker/messages.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::string_view kRequestRunning =
    "A request is already running. You can keep exploring while it finishes.";
inline constexpr std::string_view kRequestSent =
    "Loading. You can keep exploring while the request finishes.";
inline constexpr std::string_view kWorkerStopped = "The download worker has stopped. Restart Vanterlook.";
// Said by the route planners, which test the gate before they advance their
// own generation.
inline constexpr std::string_view kRequestRunningTryAgain =
    "A request is already running. Try again when it finishes.";

namespace detail {
void submit_one_at_a_time(AppState& state, WorkerRequest request);
}

// Refused while another is in flight; a neighbourhood load advances the area
// and route generations before it is sent (also when the send then fails).
// A stopped worker leaves the gate open, so every later try says so again.
// Only a request of Gate::one_at_a_time goes here: its reply ends the
// in-flight state.
template <class Request>
requires kOneAtATime<Request>
void submit_request(AppState& state, Request request) {
  detail::submit_one_at_a_time(state, std::move(request));
}

// Whether taking this reply from the channel ends the in-flight state: the
// reply of a request of Gate::one_at_a_time, but for the drive's automatic
// descriptions, which it sends past the gate.
bool ends_request_in_flight(const WorkerReply& reply);

// The tick's first step for every reply, before any staleness check.
void note_reply(AppState& state, const WorkerReply& reply);

}  // namespace vl::ui
