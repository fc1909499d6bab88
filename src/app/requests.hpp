#pragma once

// The one way out for the requests a user starts and waits for (searches,
// neighbourhood loads, walking and driving routes, a place description asked
// for by key): at most one of them is in flight at a time.

#include <string_view>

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

// Refused while another is in flight; a neighbourhood load advances the area
// and route generations before it is sent (also when the send then fails).
// A stopped worker leaves the gate open, so every later try says so again.
void submit_request(AppState& state, WorkerRequest request);

// Whether taking this reply from the channel ends the in-flight state: the
// search, neighbourhood and route replies, and a description asked for by key.
bool ends_request_in_flight(const WorkerReply& reply);

// The tick's first step for every reply, before any staleness check.
void note_reply(AppState& state, const WorkerReply& reply);

}  // namespace vl::ui
