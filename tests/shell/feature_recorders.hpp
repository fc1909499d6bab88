#pragma once

// The features the shell calls, replaced for these tests by recorders: each
// call appends its name (and arguments) to `calls`, and the start-up steps
// give what `script` says.

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "platform/native/memory_window.hpp"

namespace vl::ui::testing {

struct HandlerScript {
  std::vector<std::string> calls;
  // restore_session: the demo, this far north of its centre
  double north_of_centre_deg = 0.0;
  double heading = 0.0;
  double turn = 15.0;
  // restore_settings
  bool google_mode = false;
  bool google_key_found = false;
  // read_start_location_preference
  std::optional<bool> stored_preference;
  bool map_needs_check = false;
  // change_page moves list_page by this much times the delta (0: the page stays).
  int page_step = 1;
};

HandlerScript& script();

// A state wired to fresh in-memory stand-ins; resets the script.
struct UiFixture {
  UiFixture();
  native::MemoryWindow window;
  native::RecordingSpeech speech;
  native::RecordingShell shell;
  AppState state;
};

}  // namespace vl::ui::testing
