#include "data/atomic_write.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/format.hpp"
#include "common/utf8.hpp"
#include "data/system.hpp"
#include "data/write_failure.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kUnreadableSuffix = ".unreadable";

// The user's files found unreadable in this run, with the size and time
// they had then: each is moved aside before anything is written under its
// name, unless it changed since (the user mended it, or it was replaced).
struct Unreadable {
  std::uintmax_t size = 0;
  fs::file_time_type written;
};
std::mutex& unreadable_guard() {
  static auto& guard = *new std::mutex;
  return guard;
}
std::map<fs::path::string_type, Unreadable>& unreadable_files() {
  static auto& files = *new std::map<fs::path::string_type, Unreadable>;
  return files;
}

fs::path aside_path(const fs::path& target) {
  fs::path aside = target;
  aside += utf8_path(kUnreadableSuffix);
  return aside;
}

// Moves a file marked unreadable to "{name}.unreadable", replacing an older
// one there: the latest is kept. Its absence is no error.
Status set_aside_if_unreadable(const fs::path& target) {
  std::optional<Unreadable> marked;
  {
    std::lock_guard lock(unreadable_guard());
    auto found = unreadable_files().find(target.native());
    if (found == unreadable_files().end()) return ok_status();
    marked = found->second;
  }
  // Only a file is the user's; a folder in its place makes the write fail.
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) {
    std::error_code size_ec;
    std::error_code time_ec;
    const bool unchanged = fs::file_size(target, size_ec) == marked->size &&
                           fs::last_write_time(target, time_ec) == marked->written && !size_ec && !time_ec;
    if (unchanged) {
      if (Status moved = replace_file(target, aside_path(target)); !moved) return moved;
    }
  }
  std::lock_guard lock(unreadable_guard());
  unreadable_files().erase(target.native());
  return ok_status();
}

// Removes a temporary file; a folder of that name is not ours.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  fs::remove(path, ec);
}

// One lock per target path: the user-interface thread (a bookmark) and the
// worker (a download) can write the same file at once, and with one
// temporary name per process their writes would otherwise interleave. Never
// destroyed, so a worker still writing at exit finds it alive.
std::mutex& target_lock(const fs::path& target) {
  static auto& guard = *new std::mutex;
  static auto& locks = *new std::map<fs::path::string_type, std::unique_ptr<std::mutex>>;
  std::lock_guard lock(guard);
  auto& slot = locks[target.native()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// A backup tool or a virus scanner holds a file for moments: the replace is
// tried again for about a second before its failure counts.
Status replace_with_retries(const fs::path& from, const fs::path& to) {
  constexpr auto kRetryFor = std::chrono::milliseconds(1000);
  const auto until = std::chrono::steady_clock::now() + kRetryFor;
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    Status replaced = replace_file(from, to);
    if (replaced || !worth_retrying(replaced.error()) || std::chrono::steady_clock::now() >= until)
      return replaced;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

// The temporaries of every write sit in one folder of their own, so that
// start-up finds a crashed run's leftovers without looking at every file.
// A name of a subfolder ("searches/...") is flattened into one file name.
fs::path temporary_path(const fs::path& dir, std::string_view file_name) {
  std::string flat(file_name);
  std::replace(flat.begin(), flat.end(), '/', '~');
  return dir / kTemporaryFolderName / utf8_path(flat + "." + format_uint(current_process_id()) + ".tmp");
}

}  // namespace

fs::path utf8_path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

fs::path resolve_data_dir() {
  if (std::optional<fs::path> value = environment_path("VANTERLOOK_DATA")) return *value;
  auto exe = executable_path();
  fs::path folder = exe && exe->has_parent_path() ? exe->parent_path() : fs::path(".");
  return folder / "data";
}

Status write_file_in(const fs::path& dir, std::string_view file_name, std::string_view json_text) {
  fs::path target = dir / utf8_path(file_name);
  fs::path temporary = temporary_path(dir, file_name);
  if (!dir.empty()) {
    if (auto made = create_folders(dir); !made) return made;
  }
  std::lock_guard lock(target_lock(target));
  if (Status aside = set_aside_if_unreadable(target); !aside) return aside;
  if (auto made = create_folders(temporary.parent_path()); !made) return made;
  if (file_name.find('/') != std::string_view::npos) {
    if (auto made = create_folders(target.parent_path()); !made) return made;
  }
  // A failed write removes what it began: a cut-off temporary on a full disk
  // would keep the last free space taken.
  if (Status written = write_file_bytes(temporary, json_text); !written) {
    remove_quietly(temporary);
    return written;
  }
  if (Status replaced = replace_with_retries(temporary, target); !replaced) {
    remove_quietly(temporary);
    return replaced;
  }
  return ok_status();
}

Status write_data_file(std::string_view file_name, std::string_view json_text) {
  return write_file_in(resolve_data_dir(), file_name, json_text);
}

bool keep_aside_before_writing(std::string_view file_name) {
  const fs::path target = resolve_data_dir() / utf8_path(file_name);
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return false;
  Unreadable mark;
  mark.size = fs::file_size(target, ec);
  if (ec) return false;
  mark.written = fs::last_write_time(target, ec);
  if (ec) return false;
  std::lock_guard lock(unreadable_guard());
  unreadable_files()[target.native()] = mark;
  return true;
}

std::string unreadable_name(std::string_view file_name) {
  return std::string(file_name) + std::string(kUnreadableSuffix);
}

std::vector<std::string> kept_aside_names(std::string_view file_name) {
  std::vector<std::string> names;
  const std::string aside = unreadable_name(file_name);
  if (std::optional<FolderListing> listing = list_files(resolve_data_dir(), aside)) {
    for (ListedFile& file : listing->files)
      if (file.name == aside) names.push_back(std::move(file.name));
  }
  return names;
}

namespace {

// "{name}.{digits}.tmp": the temporary of a write of this program.
std::optional<unsigned long> temporary_process_id(std::string_view name) {
  if (!name.ends_with(kTemporarySuffix)) return std::nullopt;
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  unsigned long id = 0;
  for (char c : name.substr(dot + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<unsigned long>(c - '0');
  }
  return id;
}

}  // namespace

void remove_stale_temporaries() {
  const fs::path dir = resolve_data_dir() / kTemporaryFolderName;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    const auto u8 = it->path().filename().u8string();
    const std::optional<unsigned long> id =
        temporary_process_id(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
    if (!id) continue;
    // Another running copy of the program may be writing its own right now.
    const auto written = it->last_write_time(entry_ec);
    const bool old = !entry_ec && now - written > kStaleTemporaryAge;
    if (*id == current_process_id() || old) remove_quietly(it->path());
  }
}

// Editors such as Notepad begin UTF-8 files with a byte-order mark.
Result<std::string> read_text_file(const fs::path& path, bool* missing) {
  auto bytes = read_file_bytes(path, missing);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error("stream did not contain valid UTF-8");
  if (std::string_view(*bytes).starts_with(kByteOrderMark)) bytes->erase(0, kByteOrderMark.size());
  return bytes;
}

Status write_file_directly(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    if (Status made = create_folders(path.parent_path()); !made) return made;
  }
  return write_file_bytes(path, bytes);
}

}  // namespace vl
