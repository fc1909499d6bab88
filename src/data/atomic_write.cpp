#include "data/atomic_write.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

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
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The user's files found damaged in this run, with the size and time they
// had then: each is moved aside before anything is written under its name,
// unless it changed since (the user mended it, or it was replaced). Those
// that could not be read, with the read's error: nothing of this run,
// which never saw what they hold, is written over them. And the name each
// was last kept aside under.
struct Unreadable {
  std::uintmax_t size = 0;
  fs::file_time_type written;
};
struct UserFileMarks {
  std::mutex guard;
  std::map<fs::path::string_type, Unreadable> damaged;
  std::map<fs::path::string_type, std::string> left_alone;
  std::map<fs::path::string_type, std::string> kept_as;
};
UserFileMarks& marks() {
  static auto& marks = *new UserFileMarks;
  return marks;
}

fs::path user_file_path(std::string_view file_name) { return resolve_data_dir() / utf8_path(file_name); }

// "{name}.unreadable" for the first, "{name}.{number}.unreadable" after.
std::string numbered_aside_name(std::string_view file_name, unsigned number) {
  std::string name(file_name);
  if (number > 1) name += "." + format_uint(number);
  return name + std::string(kUnreadableSuffix);
}

bool name_taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

constexpr unsigned kMostAsideNumbers = 10000;

// Moves `target` to the first free kept-aside name, never over a file
// already there: a name another program takes meanwhile is passed by.
Result<std::string> move_aside(const fs::path& target) {
  const auto u8 = target.filename().u8string();
  const std::string file_name(u8.begin(), u8.end());
  std::string last_error = "every name to keep it aside under is taken";
  for (unsigned number = 1; number <= kMostAsideNumbers; ++number) {
    const std::string aside = numbered_aside_name(file_name, number);
    const fs::path path = target.parent_path() / utf8_path(aside);
    if (name_taken(path)) continue;
    bool taken = false;
    Status moved = move_without_replacing(target, path, &taken);
    if (moved) return aside;
    if (!taken) return make_error(moved.error());
    last_error = moved.error();
  }
  return make_error(last_error);
}

// Moves a file marked damaged aside under a name of its own. Its absence
// is no error.
Status set_aside_if_unreadable(const fs::path& target) {
  std::optional<Unreadable> marked;
  {
    std::lock_guard lock(marks().guard);
    auto found = marks().damaged.find(target.native());
    if (found == marks().damaged.end()) return ok_status();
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
      Result<std::string> aside = move_aside(target);
      if (!aside) return make_error(aside.error());
      std::lock_guard lock(marks().guard);
      marks().kept_as[target.native()] = std::move(aside).value();
    }
  }
  std::lock_guard lock(marks().guard);
  marks().damaged.erase(target.native());
  return ok_status();
}

// A file left alone that still stands refuses the write, quoting the error
// that left it alone (not_read_refusal).
Status refuse_if_left_alone(const fs::path& target) {
  std::lock_guard lock(marks().guard);
  auto found = marks().left_alone.find(target.native());
  if (found == marks().left_alone.end()) return ok_status();
  if (name_taken(target)) return make_error(not_read_refusal(found->second));
  marks().left_alone.erase(found);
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

// The clock a test set for the retries of a held file; none: the steady one.
std::atomic<MonotonicClock*> retry_clock{nullptr};

Status replace_with_retries(const fs::path& from, const fs::path& to) {
  MonotonicClock* set = retry_clock.load();
  MonotonicClock& clock = set != nullptr ? *set : steady_monotonic_clock();
  const auto until = clock.now() + kHeldFileRetryFor;
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    Status replaced = replace_file(from, to);
    if (replaced || !worth_retrying(replaced.error()) || clock.now() >= until) return replaced;
    clock.sleep_for(pause);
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
  if (Status left = refuse_if_left_alone(target); !left) return left;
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

void set_held_file_retry_clock(MonotonicClock* clock) { retry_clock.store(clock); }

Status write_data_file(std::string_view file_name, std::string_view json_text) {
  return write_file_in(resolve_data_dir(), file_name, json_text);
}

bool keep_aside_before_writing(std::string_view file_name) {
  const fs::path target = user_file_path(file_name);
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return false;
  Unreadable mark;
  mark.size = fs::file_size(target, ec);
  if (ec) return false;
  mark.written = fs::last_write_time(target, ec);
  if (ec) return false;
  std::lock_guard lock(marks().guard);
  marks().damaged[target.native()] = mark;
  return true;
}

UnreadFile note_failed_read(std::string_view file_name, std::string_view error, bool missing) {
  if (missing) return UnreadFile::None;
  if (error == kNotUtf8)
    return keep_aside_before_writing(file_name) ? UnreadFile::KeptAside : UnreadFile::None;
  const fs::path target = user_file_path(file_name);
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return UnreadFile::None;
  std::lock_guard lock(marks().guard);
  marks().left_alone[target.native()] = std::string(error);
  return UnreadFile::LeftAlone;
}

std::optional<std::string> left_alone_error(std::string_view file_name) {
  std::lock_guard lock(marks().guard);
  auto found = marks().left_alone.find(user_file_path(file_name).native());
  if (found == marks().left_alone.end()) return std::nullopt;
  return found->second;
}

std::string unreadable_name(std::string_view file_name) {
  const fs::path dir = resolve_data_dir();
  for (unsigned number = 1; number < kMostAsideNumbers; ++number) {
    std::string name = numbered_aside_name(file_name, number);
    if (!name_taken(dir / utf8_path(name))) return name;
  }
  return numbered_aside_name(file_name, kMostAsideNumbers);
}

std::string last_kept_aside_name(std::string_view file_name) {
  std::lock_guard lock(marks().guard);
  auto found = marks().kept_as.find(user_file_path(file_name).native());
  return found == marks().kept_as.end() ? std::string() : found->second;
}

std::vector<std::string> kept_aside_names(std::string_view file_name) {
  // The number of each copy, 1 for the first.
  std::vector<std::pair<std::string, std::string>> found;
  if (std::optional<FolderListing> listing = list_files(resolve_data_dir(), file_name)) {
    for (ListedFile& file : listing->files) {
      std::string_view rest = file.name;
      rest.remove_prefix(file_name.size());
      if (!rest.ends_with(kUnreadableSuffix)) continue;
      rest.remove_suffix(kUnreadableSuffix.size());
      if (rest.empty()) {
        found.emplace_back("1", std::move(file.name));
        continue;
      }
      if (!rest.starts_with('.')) continue;
      rest.remove_prefix(1);
      const bool number = !rest.empty() && rest[0] != '0' &&
                          std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (number) found.emplace_back(std::string(rest), std::move(file.name));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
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
  // Read again: what it holds is seen, and may be written over.
  {
    std::lock_guard lock(marks().guard);
    marks().left_alone.erase(path.native());
  }
  if (!is_valid_utf8(*bytes)) return make_error(std::string(kNotUtf8));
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
