#pragma once

// The data folder and its JSON files. Every JSON file is written through
// write_data_file: a temporary file "{name}.{process id}.tmp" in the folder
// kTemporaryFolderName of the data folder ("/" of a subfolder's file written
// "~"), flushed to the disk, then one move over the target, so a reader
// sees the old or the new content, even after a power cut, and a failed
// write leaves the old file as it was and removes its temporary. The only
// files deleted are temporaries of this naming. Readers drop a leading UTF-8
// byte-order mark. Every error is a sentence-ready text: file-system errors
// read "{message} (os error {code})", JSON errors "{message} at line {} column {}".

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "map/records.hpp"

namespace vl {

// VANTERLOOK_DATA unchanged when set (even empty), else "data" beside the
// executable (or in the current folder when its path is unknown).
// Computed afresh at every call.
std::filesystem::path resolve_data_dir();

inline constexpr char kTemporaryFolderName[] = "temporary";
inline constexpr char kPreferencesFileName[] = "preferences.json";

// Stores `json_text` (already compact JSON) under `file_name` in the data
// folder (a bare name, or "{subfolder}/{name}"), creating the folders first. Writes of the same
// target from several threads of this process take turns. A file marked by
// keep_aside_before_writing is first moved to unreadable_name (replacing an
// older one); when that move fails nothing is written.
Status write_data_file(std::string_view file_name, std::string_view json_text);

// Marks a file of the user's that exists but could not be read, so that the
// next write keeps it instead of replacing it. False when there is no such
// file (none, or a folder in its place) and nothing was marked.
bool keep_aside_before_writing(std::string_view file_name);
// "{file_name}.unreadable"
std::string unreadable_name(std::string_view file_name);

// Removes the temporaries "{name}.{digits}.tmp" that an earlier run left in
// the temporaries' folder (and looks at no other): this process's own and
// any older than a few minutes (a younger one may be another running
// copy's). Never fails.
inline constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);
void remove_stale_temporaries();

// Why a write of `file_name` failed (`error` as the store returned it), in
// plain words, then the system's own text: "the disk is full. The system
// said: {error}".
std::string write_failure_reason(std::string_view file_name, std::string_view error);
// "{thing} was not saved: {reason}." ("The bookmark", "The session", ...)
std::string not_saved_sentence(std::string_view thing, std::string_view file_name, std::string_view error);
// "{thing} is not kept for offline use: {reason}." ("The route", "The map")
std::string not_kept_sentence(std::string_view thing, std::string_view file_name, std::string_view error);

// A cache that could not be written is told once a run per `thing` (a
// short key such as "address"): `sentence` waits for the user-interface
// thread, which takes the waiting ones in order.
void report_not_kept(std::string_view thing, std::string sentence);
std::vector<std::string> take_not_kept_notices();
// For tests: every thing may be told again.
void forget_not_kept_notices();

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
Status save_area_cache(std::string_view file_name, const Area& area);
Result<Area> load_area_cache(std::string_view file_name);  // as stored, places not normalised

// The stored area nearest the position whose radius reaches at least 450 m
// past it, among the files "{prefix}*.json" (prefix of 8 bytes such as
// "area_v9_"), with places normalised. Skips the demo and Google
// neighbourhoods (version 10: no roads, they would stop real downloads
// there). Never fails: unreadable files are skipped.
// The check keeps what it learnt of the area files in kAreaListFileName
// beside them (name relative to the data folder, size, time, centre,
// radius), so that the first check of a run reads only the files new or
// changed since, and a folder moved or copied with its times keeps it. The
// list is a cache: where it does not fit the files, the check reads only
// those that could hold the position (the name's coordinates tell, else the
// head of the file) and the others are read in the background, which then
// writes the list; the worker never waits for that.
// `file`, when given, is set to the name of the file the area came from.
std::optional<Area> find_cached_area(const Point& position, std::string_view prefix,
                                     std::string* file = nullptr);
// Neither an area file ("area_...json") nor any other stored name.
inline constexpr char kAreaListFileName[] = "cached_areas.json";
// The area files ("area_*.json") the check knows of, by name relative to
// the data folder, in byte order: those it listed, whether or not read yet.
std::vector<std::string> known_area_files();
// For tests and benchmarks: waits until the background reading is done and
// its list written; forget_cached_area_list then makes the next check the
// first of a run.
void wait_for_area_list();
void forget_cached_area_list();

// A whole file as UTF-8 text, the errors as read_data_file gives them.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Writes `bytes` straight to `path`, creating or replacing the file, after
// creating its folder and the folder's parents; no temporary file.
Status write_file_directly(const std::filesystem::path& path, std::string_view bytes);

// A key file: its text without a leading byte-order mark, trimmed; nothing
// when it cannot be read as UTF-8 text.
std::optional<std::string> read_key_file(const std::filesystem::path& path);

}  // namespace vl
