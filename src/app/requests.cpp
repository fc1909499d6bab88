/*
 * Keeps at most one user-started request in flight: the flag goes up before the send and comes
 * down on a failed send or when the reply is taken.
 */
#include "app/requests.hpp"

#include <type_traits>
#include <variant>

#include "app/app_state.hpp"
#include "app/speech.hpp"

namespace vl::ui {

void detail::submit_one_at_a_time(AppState& state, WorkerRequest request) {
  if (state.requests.in_flight) {
    announce(state, kRequestRunning);
    return;
  }
  state.requests.in_flight = true;
  if (std::holds_alternative<request::LoadNeighborhood>(request)) {
    ++state.requests.area_generation;
    ++state.requests.route_generation;
  }
  const bool sent = state.requests.tx && !state.requests.tx->send(std::move(request));
  if (sent) {
    announce(state, kRequestSent);
  } else {
    // No reply will come to clear the flag, so it is cleared here; otherwise later tries would be
    // refused.
    state.requests.in_flight = false;
    announce(state, kWorkerStopped);
  }
}

bool ends_request_in_flight(const WorkerReply& reply) {
  // An automatic description must not clear a flag that another request has set.
  if (const auto* description = std::get_if<reply::PlaceDescription>(&reply)) return !description->automatic;
  return std::visit([](const auto& r) { return kAnswersOneAtATime<std::decay_t<decltype(r)>>; }, reply);
}

void note_reply(AppState& state, const WorkerReply& reply) {
  if (ends_request_in_flight(reply)) state.requests.in_flight = false;
}

}  // namespace vl::ui
