#include "screens/pc_location.hpp"

#include <cstdio>
#include <thread>

#include "app/app_state.hpp"
#include "app/speech.hpp"

namespace vl::ui {
namespace {

Result<Point> locate(PendingPcLocation& pending) {
  pending.enter_thread();
  Result<bool> allowed = pending.wait_for_access();
  if (!allowed) return make_error(allowed.error());
  if (!*allowed) return make_error(std::string(kPcLocationDenied));
  Result<Point> position = pending.take_position();
  if (!position) return make_error("Could not get the PC's location: " + position.error());
  if (!is_valid(*position)) return make_error(std::string(kPcLocationInvalid));
  return position;
}

}  // namespace

std::string system_error_text(std::string_view message, std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  while (!message.empty() && (message.back() == ' ' || message.back() == '\r' || message.back() == '\n')) {
    message.remove_suffix(1);
  }
  if (message.empty()) return hex;
  return std::string(message) + " (" + hex + ")";
}

void fetch_pc_location(ReplySender replies, std::unique_ptr<PendingPcLocation> pending, Point requested_at) {
  Result<Point> location = locate(*pending);
  (void)replies.send(reply::PcLocation{requested_at, std::move(location)});
}

void request_pc_location(AppState& state) {
  if (!state.pc_location || !state.reply_tx) {
    announce(state, "Could not request PC location: the location service is not available.");
    return;
  }
  Result<std::unique_ptr<PendingPcLocation>> pending = state.pc_location->request_access();
  if (!pending) {
    announce(state, "Could not request PC location: " + pending.error());
    return;
  }
  announce(state, kPcLocationStarted);
  // Nothing waits for the thread: it ends once its one reply is sent.
  std::thread(fetch_pc_location, *state.reply_tx, std::move(pending).value(), Point{state.lat, state.lon})
      .detach();
}

}  // namespace vl::ui
