#pragma once

namespace vl::win32 {

// The user-interface thread: start-up, the message loop until the window
// closes, and the exit. Returns the program's exit code.
int run_app();

}  // namespace vl::win32
