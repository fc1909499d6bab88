#pragma once

// The files of the data folder, each read and written whole: the bookmarks,
// the preferences, the caches. Every write goes through write_data_file
// (atomic_write.hpp), every failure is a sentence-ready text: file-system
// errors read "{message} (os error {code})", JSON errors "{message} at line
// {} column {}".

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/atomic_write.hpp"
#include "data/cached_areas.hpp"
#include "data/write_failure.hpp"
#include "map/records.hpp"

namespace vl {

inline constexpr char kPreferencesFileName[] = "preferences.json";

// The whole file as UTF-8 text: the file-system error, or "stream did not
// contain valid UTF-8". `missing` as read_file_bytes tells it.
Result<std::string> read_data_file(std::string_view file_name, bool* missing = nullptr);

Status save_preferences(bool start_at_pc_location);

// Any JSON value. Saving writes object members in ascending byte order of
// their keys, at every depth.
Result<json::Value> load_json_cache(std::string_view file_name);
Status save_json_cache(std::string_view file_name, const json::Value& value);

// Area files: "area_v9_{lat:.5}_{lon:.5}.json" and older versions.
std::string area_cache_name(std::string_view version_word, const Point& point);  // "v9", "v8", ...
std::string coverage_cache_name(const Point& point);                             // area_v9_cover_...
// The versions before "v9", newest first: their maps still open where no
// v9 map is, so what keeps a map keeps these too.
inline constexpr std::array<const char*, 6> kOlderAreaVersions = {"v8", "v7", "v6", "v5", "v4", "v3"};
// "area_v9_{lat:.5}_{lon:.5}_{n}.json": a bookmark's own map where the file
// its point names holds another map that a saved place opens.
std::string numbered_area_cache_name(const Point& point, unsigned n);
Status save_area_cache(std::string_view file_name, const Area& area);
Result<Area> load_area_cache(std::string_view file_name);  // as stored, places not normalised

// Removes a file of the data folder (never a folder); false when it stays.
bool remove_data_file(std::string_view file_name);

// A key file: its text without a leading byte-order mark, trimmed; nothing
// when it cannot be read as UTF-8 text.
std::optional<std::string> read_key_file(const std::filesystem::path& path);

}  // namespace vl
