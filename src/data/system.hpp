#pragma once

// The few operating-system services the data folder needs that the standard
// library does not give. Implemented in src/platform/native and src/platform/win32.

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vl {

// The id of the running process, in decimal in temporary file names.
unsigned long current_process_id();

// The full path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executable_path();

// Moves `from` onto `to`, replacing an existing `to` in one step. The error
// text reads "{system message} (os error {code})".
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// An environment variable as UTF-8; nothing when it is unset or is not valid
// Unicode text. An empty value is returned as it is.
std::optional<std::string> environment_text(const char* name);

}  // namespace vl
