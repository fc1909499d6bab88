#pragma once

// One position fix of the PC itself from the system's location service. The
// request is split as the Windows Runtime splits it: access is asked for on
// the user-interface thread without waiting, and a short-lived thread of
// its own waits for the answer, takes one position and sends it back as a
// PcLocation reply.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/pc_location_service.hpp"
#include "common/point.hpp"
#include "worker/worker.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::string_view kPcLocationStarted =
    "Getting this PC's location from Windows. You can keep exploring while it finishes.";
inline constexpr std::string_view kPcLocationDenied =
    "The Windows location service refused access or is turned off; allow location in Windows Settings > "
    "Privacy & security > Location.";
inline constexpr std::string_view kPcLocationInvalid = "Windows returned an invalid location.";

// How the Windows error texts read: the system's message, then the code in
// parentheses ("Access is denied. (0x80070005)"), or the code alone.
std::string system_error_text(std::string_view message, std::uint32_t code);

// A failure of the location service as one sentence: what failed, where to
// allow location, and the system's code from `system_text` when it has one
// ("... > Location (0x80040154).").
std::string pc_location_failure(std::string_view what_failed, std::string_view system_text);

// The body of the PC-location thread: exactly one PcLocation reply, dropped
// when the user interface has gone.
void fetch_pc_location(ReplySender replies, std::unique_ptr<PendingPcLocation> pending, Point requested_at);

// Ctrl+L: asks Windows for this PC's position, or says why it cannot.
void request_pc_location(AppState& state);

}  // namespace vl::ui
