#pragma once

// The user's own Google Maps Platform key. It is never kept: every Google
// operation loads it again, so a changed file or variable counts at once.
// It goes only into a request header or the `key` query parameter.

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vl {

inline constexpr char kGoogleKeyMissingText[] =
    "Google Maps key missing. Put it in google_key.txt beside Vanterlook.exe, or set VANTERLOOK_GOOGLE_KEY.";

// VANTERLOOK_GOOGLE_KEY, else google_key.txt beside the executable, else
// data/google_key.txt under the executable's folder (whatever
// VANTERLOOK_DATA says). The first source that counts decides, trimmed; a
// blank one is the missing-key text without trying the next.
Result<std::string> load_google_key();

// The same rule over given sources: the variable's value (none when unset
// or not Unicode) and the executable's folder (none when unknown).
Result<std::string> google_key_from(const std::optional<std::string>& variable,
                                    const std::optional<std::filesystem::path>& executable_folder);

}  // namespace vl
