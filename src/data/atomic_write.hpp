#pragma once

// The data folder's place and how its files are written. Every JSON file is
// written through write_data_file: a temporary file "{name}.{process id}.tmp"
// in the folder kTemporaryFolderName of the data folder ("/" of a
// subfolder's file written "~"), flushed to the disk, then one move over the
// target, so a reader sees the old or the new content, even after a power
// cut, and a failed write leaves the old file as it was and removes its
// temporary. The only files deleted are temporaries of this naming. Readers
// drop a leading UTF-8 byte-order mark. File-system errors read "{message}
// (os error {code})".

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/result.hpp"

namespace vl {

// VANTERLOOK_DATA unchanged when set (even empty), else "data" beside the
// executable (or in the current folder when its path is unknown).
// Computed afresh at every call.
std::filesystem::path resolve_data_dir();

inline constexpr char kTemporaryFolderName[] = "temporary";

// A stored name as a path: names are UTF-8 on every system (a narrow path
// would use the Windows code page).
std::filesystem::path utf8_path(std::string_view name);

// Stores `json_text` (already compact JSON) under `file_name` in the data
// folder (a bare name, or "{subfolder}/{name}"), creating the folders first. Writes of the same
// target from several threads of this process take turns. A file marked by
// keep_aside_before_writing is first moved to the name unreadable_name gives
// then, never over another file; when that move fails nothing is written. A
// file left alone by note_failed_read is not written over: while it stands
// the write fails with not_read_refusal of the read's error.
Status write_data_file(std::string_view file_name, std::string_view json_text);
// The same in the folder `dir`, which need not be the data folder.
Status write_file_in(const std::filesystem::path& dir, std::string_view file_name,
                     std::string_view json_text);

// A backup tool or a virus scanner holds a file for moments: the move over
// a target another program holds is tried again for kHeldFileRetryFor of
// the retries' clock before its failure counts. The clock is the steady
// clock, or a test's while it is set (nullptr sets the steady one back).
inline constexpr std::chrono::milliseconds kHeldFileRetryFor{1000};
void set_held_file_retry_clock(MonotonicClock* clock);

// Marks a file of the user's that exists but did not parse, so that the
// next write keeps it instead of replacing it. False when there is no such
// file (none, or a folder in its place) and nothing was marked.
bool keep_aside_before_writing(std::string_view file_name);

// What a failed read of a file of the user's made of it.
enum class UnreadFile {
  None,       // missing, or no file stands there (a folder in its place)
  KeptAside,  // it read but is not valid UTF-8 text: marked by keep_aside_before_writing
  LeftAlone,  // another program holds it, or the system would not read it
};
// After read_data_file failed on a file of the user's (`error` and
// `missing` as it told them): only a file that read but is not text is
// damaged. One that could not be read is no sign of damage and is left
// alone: nothing is written over it until it reads again.
UnreadFile note_failed_read(std::string_view file_name, std::string_view error, bool missing);
// The read's error for which `file_name` is left alone; nothing when it is not.
std::optional<std::string> left_alone_error(std::string_view file_name);

// The name the next keep-aside of `file_name` takes: "{file_name}.unreadable",
// or when a file or folder has that name "{file_name}.{n}.unreadable" with
// the first n from 2 that is free.
std::string unreadable_name(std::string_view file_name);
// The name this run last kept `file_name` aside under; empty when none.
std::string last_kept_aside_name(std::string_view file_name);
// The kept-aside copies of `file_name` that stand in the data folder, the
// first first, then the numbered ones by number.
std::vector<std::string> kept_aside_names(std::string_view file_name);

// Removes the temporaries "{name}.{digits}.tmp" that an earlier run left in
// the temporaries' folder (and looks at no other): this process's own and
// any older than a few minutes (a younger one may be another running
// copy's). Never fails.
inline constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);
void remove_stale_temporaries();

// A whole file as UTF-8 text without a leading byte-order mark: the
// file-system error, or "stream did not contain valid UTF-8". `missing` as
// read_file_bytes tells it.
Result<std::string> read_text_file(const std::filesystem::path& path, bool* missing = nullptr);

// Writes `bytes` straight to `path`, creating or replacing the file, after
// creating its folder and the folder's parents; no temporary file.
Status write_file_directly(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vl
