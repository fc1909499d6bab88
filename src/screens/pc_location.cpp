/*
 * Asks Windows for the PC's position without holding up the user interface. request_pc_location
 * starts the access request and hands it to a detached thread, where fetch_pc_location runs locate
 * and sends back either a point or a sentence to speak. The thread gets its own sender, the
 * pending request and a copy of the walking position, and never touches AppState.
 */
#include "screens/pc_location.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include "app/app_state.hpp"
#include "app/speech.hpp"

namespace vl::ui {
namespace {

constexpr std::string_view kPcLocationUnreachable = "Could not reach the Windows location service";

// Each step needs the one before: the thread is set up, access is answered, then a position is
// taken. The first failure ends it as a complete sentence.
Result<Point> locate(PendingPcLocation& pending) {
  pending.enter_thread();
  Result<bool> allowed = pending.wait_for_access();
  if (!allowed)
    return make_error(pc_location_failure("The Windows location service did not answer", allowed.error()));
  if (!*allowed) return make_error(std::string(kPcLocationDenied));
  Result<Point> position = pending.take_position();
  if (!position) {
    return make_error(pc_location_failure("The Windows location service gave no position", position.error()));
  }
  // A fix can arrive and still be unusable, so its coordinates are checked before they are sent.
  if (!is_valid(*position)) return make_error(std::string(kPcLocationInvalid));
  return position;
}

}  // namespace

std::string pc_location_failure(std::string_view what_failed, std::string_view system_text) {
  std::string text(what_failed);
  text += "; allow location in Windows Settings > Privacy & security > Location";
  // Only the code is kept: the system's message is often the raw name of an
  // internal fault ("Class not registered").
  for (std::size_t at = system_text.find("0x"); at != std::string_view::npos;
       at = system_text.find("0x", at + 1)) {
    // An "0x" counts only with eight hex digits after it: "Access is denied. (0x80070005)" adds "
    // (0x80070005)", while "0x12" is passed over. Only the first match is used.
    const std::string_view digits = system_text.substr(at + 2, 8);
    if (digits.size() == 8 && std::all_of(digits.begin(), digits.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
      text += " (" + std::string(system_text.substr(at, 10)) + ")";
      break;
    }
  }
  return text + ".";
}

std::string system_error_text(std::string_view message, std::uint32_t code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  // System messages often end in a line break, which would otherwise part the text from its code.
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
  if (!state.pc_location || !state.requests.reply_tx) {
    announce(state, pc_location_failure(kPcLocationUnreachable, ""));
    return;
  }
  Result<std::unique_ptr<PendingPcLocation>> pending = state.pc_location->request_access();
  if (!pending) {
    announce(state, pc_location_failure(kPcLocationUnreachable, pending.error()));
    return;
  }
  announce(state, kPcLocationStarted);
  // Nothing waits for the thread: it ends once its one reply is sent.
  std::thread(fetch_pc_location, *state.requests.reply_tx, std::move(pending).value(),
              Point{state.walk.lat, state.walk.lon})
      .detach();
}

}  // namespace vl::ui
