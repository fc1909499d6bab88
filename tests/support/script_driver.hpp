#pragma once

// The headless script driver: the portable core with the in-memory window,
// recording speech and audio, a manual clock, a fresh data folder, the
// request channel read by the script and replies injected by it. The
// handlers are the program's own. One command a line; see
// tests/scripts/README.md.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace vl::testing {

// Runs `script` (its lines) and writes the transcript to `out`. Relative
// file names in the script are taken from `script_dir`. Returns 0, or 2
// after an "error:" line when a command cannot be run.
int run_script(std::istream& script, const std::filesystem::path& script_dir, std::ostream& out);

}  // namespace vl::testing
