#pragma once

namespace vl::win32 {

// The user-interface thread: start-up, the message loop until the window
// closes, and the exit. Once the window has opened it ends the process
// itself with the exit code; it returns only when the window cannot open.
int run_app();

}  // namespace vl::win32
