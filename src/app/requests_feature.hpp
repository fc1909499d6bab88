#pragma once

// The record of the worker's channels and of what is asked of it, held by
// the application state.

#include <cstdint>
#include <optional>

#include "app/check_stamp.hpp"
#include "worker/worker.hpp"

namespace vl::ui {

// The worker's channels and what is asked of it.
struct RequestsFeature {
  // Counters that outdate replies: a reply echoing another value is dropped.
  std::uint64_t area_generation = 0;
  std::uint64_t route_generation = 0;
  std::uint64_t drive_generation = 0;
  // Set when the worker starts. `reply_tx` is cloned into every PC-location
  // thread.
  std::optional<RequestSender> tx;
  std::optional<ReplyReceiver> reply_rx;
  std::optional<ReplySender> reply_tx;
  bool in_flight = false;
  // The request in flight is the neighbourhood load of start-up or of a
  // map source change.
  bool source_load_in_flight = false;
  // A PC location that came while that load ran, used once it ends.
  std::optional<reply::PcLocation> held_pc_location;
  bool map_request_pending = false;
  bool map_download_failed = false;
  bool map_check_asked = false;       // the pending map check is R's: its outcome is said
  bool map_not_kept_said = false;     // an automatic map that could not be cached was said
  bool over_budget_said = false;      // a download's check past the data folder's budget was said
  bool address_refusal_said = false;  // Google refused the addresses of the last neighbourhoods
  bool google_refresh_pending = false;
  std::optional<Instant> last_map_request;
  CheckStamp last_street_check;
};

}  // namespace vl::ui
