#pragma once

// The few operating-system services the core needs that the standard library
// does not give: the process, its files and environment, and the transport of
// the HTTP client. The platform layer implements them (src/platform/native,
// src/platform/win32); each program's entry point installs them once, before
// it starts any other thread, and the core reaches them only through here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "data/http.hpp"

namespace vl {

// A file of a folder as listed: its name as UTF-8, and its size and last
// write time when `known`.
struct ListedFile {
  std::string name;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  bool known = false;
};
struct FolderListing {
  std::vector<ListedFile> files;
  bool complete = true;  // false when the listing stopped on an error
};

// A lock taken through take_lock, let go when the object is destroyed (on
// the thread that took it) or the process ends.
struct HeldLock {
  virtual ~HeldLock() = default;
};
struct LockAttempt {
  std::unique_ptr<HeldLock> held;  // when taken
  bool held_elsewhere = false;     // another process, or another hold of this one, has it
  std::string error;               // when not taken: "{system message} (os error {code})"
};

// What a system error code says of a failed write.
enum class WriteFault { DiskFull, Denied, ReadOnly, FileInTheWay, NotFound, InUse, DiskError, Other };

// How the system writes a path: drive letters and backslashes on Windows, "/..." elsewhere.
enum class PathStyle { Posix, Windows };

// A platform's implementation of each service below.
struct SystemServices {
  unsigned long (*current_process_id)() = nullptr;
  std::optional<std::filesystem::path> (*executable_path)() = nullptr;
  Status (*replace_file)(const std::filesystem::path& from, const std::filesystem::path& to) = nullptr;
  Status (*move_without_replacing)(const std::filesystem::path& from, const std::filesystem::path& to,
                                   bool* taken) = nullptr;
  Status (*create_folders)(const std::filesystem::path& folder) = nullptr;
  Result<std::string> (*read_file_bytes)(const std::filesystem::path& path, bool* missing) = nullptr;
  Status (*write_file_bytes)(const std::filesystem::path& path, std::string_view bytes) = nullptr;
  std::optional<std::string> (*environment_text)(const char* name) = nullptr;
  std::optional<std::filesystem::path> (*environment_path)(const char* name) = nullptr;
  WriteFault (*write_fault)(long code) = nullptr;
  PathStyle path_style = PathStyle::Posix;
  // Null: list_files asks std::filesystem for each size and time.
  std::optional<FolderListing> (*list_files)(const std::filesystem::path& folder,
                                             std::string_view prefix) = nullptr;
  // Null: every lock is taken at once, nothing is locked.
  LockAttempt (*take_lock)(const std::filesystem::path& lock, std::chrono::milliseconds wait) = nullptr;
  // Null: no window is brought to the front.
  bool (*show_lock_holder)(const std::filesystem::path& lock) = nullptr;
  // The transport, or the platform's description of why it could not be built.
  Result<std::shared_ptr<HttpTransport>> (*http_transport)(const HttpClientSettings& settings) = nullptr;
};

// The services stay installed for the rest of the process.
void install_system_services(const SystemServices& services);
// The installed services; ends the process with a message when none are.
const SystemServices& system_services();

// The id of the running process, in decimal in temporary file names.
unsigned long current_process_id();

// The full path of the running executable, when the system can tell it.
std::optional<std::filesystem::path> executable_path();

// Moves `from` onto `to`, replacing an existing `to` in one step, on the disk
// when it returns. The error text reads "{system message} (os error {code})".
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` to `to` in one step only when nothing has the name `to`,
// on the disk when it returns; `taken` (when given) tells whether the
// failure was that a file or folder has that name. Errors as replace_file's.
Status move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                              bool* taken = nullptr);

// File services of the data folder. Every error text reads "{system
// message} (os error {code})" with the system's own code: errno natively,
// the Windows error code (GetLastError) on Windows.

// Creates the folder and every missing parent; an existing folder is no error.
Status create_folders(const std::filesystem::path& folder);
// The whole file's bytes; `missing` (when given) tells whether the failure
// was that the file or its folder does not exist.
Result<std::string> read_file_bytes(const std::filesystem::path& path, bool* missing = nullptr);
// Creates or truncates the file, writes the bytes and flushes them to the disk.
Status write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// The entries of the folder whose names begin with `prefix`, folders left
// out, in the system's listing order, with their sizes and times: on
// Windows straight from the listing, natively one look-up per file. Names
// that are not valid Unicode are left out. Nothing when the folder cannot
// be listed.
std::optional<FolderListing> list_files(const std::filesystem::path& folder, std::string_view prefix);

// Takes the lock named by `lock`, a file's path in the folder it locks,
// waiting up to `wait` while another holder has it. One holder at a time
// across processes and across the threads of this one, however the path
// spells the folder. Natively the file itself (created with its folders
// when missing) is locked; on Windows a named mutex keyed on the folder's
// volume and file ID (the folder made when missing) and the file's name
// stands for it and no file is made; a folder that cannot be opened is
// keyed on the full path instead.
LockAttempt take_lock(const std::filesystem::path& lock, std::chrono::milliseconds wait);
// Brings the main window of the process that holds `lock` to the front;
// false when there is none to bring.
bool show_lock_holder(const std::filesystem::path& lock);

// An environment variable as UTF-8; nothing when it is unset or is not valid
// Unicode text. An empty value is returned as it is.
std::optional<std::string> environment_text(const char* name);
// An environment variable as the system holds it, kept as it is even when
// it is not valid Unicode text; nothing when it is unset.
std::optional<std::filesystem::path> environment_path(const char* name);

// The fault a code of "{message} (os error {code})" stands for: errno
// natively, the Windows error code on Windows.
WriteFault write_fault(long code);

// How the running system writes its paths.
PathStyle path_style();

}  // namespace vl
