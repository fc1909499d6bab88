#include "data/store.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>

#include "common/failure_text.hpp"
#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/utf8.hpp"
#include "data/folder_lock.hpp"
#include "data/system.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

// File names are UTF-8 on every system (a narrow path would use the Windows code page).
fs::path utf8_path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kUnreadableSuffix = ".unreadable";

// Editors such as Notepad begin UTF-8 files with a byte-order mark.
Result<std::string> read_text(const fs::path& path, bool* missing = nullptr) {
  auto bytes = read_file_bytes(path, missing);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error("stream did not contain valid UTF-8");
  if (std::string_view(*bytes).starts_with(kByteOrderMark)) bytes->erase(0, kByteOrderMark.size());
  return bytes;
}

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

// Members of every object in ascending byte order of their keys (stable for
// repeated keys), as the cache files keep them.
json::Value sorted(const json::Value& value) {
  if (const json::Array* a = value.as_array()) {
    json::Array out;
    out.reserve(a->size());
    for (const json::Value& v : *a) out.push_back(sorted(v));
    return json::Value(std::move(out));
  }
  if (const json::Object* o = value.as_object()) {
    json::Object out;
    out.reserve(o->size());
    for (const json::Member& m : *o) out.push_back({m.key, sorted(m.value)});
    std::stable_sort(out.begin(), out.end(),
                     [](const json::Member& x, const json::Member& y) { return x.key < y.key; });
    return json::Value(std::move(out));
  }
  return value;
}

std::string coordinate_key(const Point& point) {
  return format_fixed(point.lat, 5) + "_" + format_fixed(point.lon, 5);
}

// Whether a refused replace may succeed a moment later: another program
// (a backup tool, a virus scanner) holds the target open for a while.
bool worth_retrying(std::string_view error);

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

}  // namespace

fs::path resolve_data_dir() {
#ifdef _WIN32
  if (const wchar_t* value = _wgetenv(L"VANTERLOOK_DATA")) return fs::path(std::wstring(value));
#else
  if (const char* value = std::getenv("VANTERLOOK_DATA")) return fs::path(std::string(value));
#endif
  auto exe = executable_path();
  fs::path folder = exe && exe->has_parent_path() ? exe->parent_path() : fs::path(".");
  return folder / "data";
}

namespace {

// The temporaries of every write sit in one folder of their own, so that
// start-up finds a crashed run's leftovers without looking at every file.
// A name of a subfolder ("searches/...") is flattened into one file name.
fs::path temporary_path(const fs::path& dir, std::string_view file_name) {
  std::string flat(file_name);
  std::replace(flat.begin(), flat.end(), '/', '~');
  return dir / kTemporaryFolderName / utf8_path(flat + "." + format_uint(current_process_id()) + ".tmp");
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

}  // namespace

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

namespace {

// The system's code at the end of "{message} (os error {code})".
std::optional<long> os_error_code(std::string_view error) {
  constexpr std::string_view kMark = " (os error ";
  const std::size_t at = error.rfind(kMark);
  if (at == std::string_view::npos || !error.ends_with(')')) return std::nullopt;
  std::string_view digits = error.substr(at + kMark.size());
  digits.remove_suffix(1);
  if (digits.empty()) return std::nullopt;
  long code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

enum class WriteFault { DiskFull, Denied, ReadOnly, FileInTheWay, NotFound, InUse, DiskError, Other };

WriteFault fault_of_code(long code) {
#ifdef _WIN32
  switch (code) {
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return WriteFault::DiskFull;
    case 5:  // ERROR_ACCESS_DENIED
      return WriteFault::Denied;
    case 19:  // ERROR_WRITE_PROTECT
      return WriteFault::ReadOnly;
    case 80:   // ERROR_FILE_EXISTS
    case 183:  // ERROR_ALREADY_EXISTS
    case 267:  // ERROR_DIRECTORY
      return WriteFault::FileInTheWay;
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 15:  // ERROR_INVALID_DRIVE
      return WriteFault::NotFound;
    case 32:  // ERROR_SHARING_VIOLATION
    case 33:  // ERROR_LOCK_VIOLATION
      return WriteFault::InUse;
    case 23:    // ERROR_CRC
    case 1117:  // ERROR_IO_DEVICE
      return WriteFault::DiskError;
    default:
      return WriteFault::Other;
  }
#else
  switch (code) {
    case ENOSPC:
    case EDQUOT:
      return WriteFault::DiskFull;
    case EACCES:
    case EPERM:
      return WriteFault::Denied;
    case EROFS:
      return WriteFault::ReadOnly;
    case EEXIST:
    case ENOTDIR:
      return WriteFault::FileInTheWay;
    case ENOENT:
      return WriteFault::NotFound;
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:  // a lock another program holds
      return WriteFault::InUse;
    case EIO:
      return WriteFault::DiskError;
    default:
      return WriteFault::Other;
  }
#endif
}

std::string_view fault_words(WriteFault fault) {
  switch (fault) {
    case WriteFault::DiskFull:
      return "the disk is full";
    case WriteFault::Denied:
      return "the data folder may not be written to";
    case WriteFault::ReadOnly:
      return "the disk is read-only";
    case WriteFault::FileInTheWay:
      return "a file stands where the data folder should be";
    case WriteFault::NotFound:
      return "the data folder's place could not be found";
    case WriteFault::InUse:
      return "another program is using the file";
    case WriteFault::DiskError:
      return "the disk could not be written";
    case WriteFault::Other:
      break;
  }
  return "the system refused to write it";
}

// Whether the data folder or one of its parents is a file.
bool file_in_the_folder_path(const fs::path& dir) {
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (fs::exists(status)) return !fs::is_directory(status);
    if (p == p.parent_path()) break;
  }
  return false;
}

}  // namespace

namespace {

bool worth_retrying(std::string_view error) {
  const std::optional<long> code = os_error_code(error);
  if (!code) return false;
  const WriteFault fault = fault_of_code(*code);
  return fault == WriteFault::InUse || fault == WriteFault::Denied;
}

}  // namespace

std::string write_failure_reason(std::string_view file_name, std::string_view error) {
  std::string_view words;
  const fs::path dir = resolve_data_dir();
  std::error_code ec;
  // What stands in the way tells more than a code, which on Windows reads
  // access denied for a folder in a file's place.
  if (file_in_the_folder_path(dir)) {
    words = "a file stands where the data folder should be";
  } else if (fs::is_directory(dir / utf8_path(file_name), ec)) {
    words = "a folder stands where the file should be";
  } else if (std::optional<long> code = os_error_code(error)) {
    words = fault_words(fault_of_code(*code));
  } else {
    words = fault_words(WriteFault::Other);
  }
  return failure_sentence(std::string(words) + ". The system said: ", error);
}

std::string not_saved_sentence(std::string_view thing, std::string_view file_name, std::string_view error) {
  std::string sentence = std::string(thing) + " was not saved: " + write_failure_reason(file_name, error);
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

std::string not_kept_sentence(std::string_view thing, std::string_view file_name, std::string_view error) {
  std::string sentence =
      std::string(thing) + " is not kept for offline use: " + write_failure_reason(file_name, error);
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

namespace {

struct NotKeptNotices {
  std::mutex guard;
  std::set<std::string, std::less<>> said;  // the things already told of in this run
  std::vector<std::string> waiting;
};
NotKeptNotices& not_kept_notices() {
  static auto& notices = *new NotKeptNotices;
  return notices;
}

}  // namespace

void report_not_kept(std::string_view thing, std::string sentence) {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  if (!n.said.insert(std::string(thing)).second) return;
  n.waiting.push_back(std::move(sentence));
}

std::vector<std::string> take_not_kept_notices() {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  return std::exchange(n.waiting, {});
}

void forget_not_kept_notices() {
  NotKeptNotices& n = not_kept_notices();
  std::lock_guard lock(n.guard);
  n.said.clear();
  n.waiting.clear();
}

Result<std::string> read_data_file(std::string_view file_name, bool* missing) {
  return read_text(resolve_data_dir() / utf8_path(file_name), missing);
}

Status save_preferences(bool start_at_pc_location) {
  return write_data_file(kPreferencesFileName, start_at_pc_location ? R"({"start_at_pc_location":true})"
                                                                    : R"({"start_at_pc_location":false})");
}

Result<json::Value> load_json_cache(std::string_view file_name) {
  auto text = read_data_file(file_name);
  if (!text) return make_error(text.error());
  return json::parse(*text);
}

Status save_json_cache(std::string_view file_name, const json::Value& value) {
  return write_data_file(file_name, json::to_string(sorted(value)));
}

std::string area_cache_name(std::string_view version_word, const Point& point) {
  return "area_" + std::string(version_word) + "_" + coordinate_key(point) + ".json";
}

std::string coverage_cache_name(const Point& point) {
  return "area_v9_cover_" + coordinate_key(point) + ".json";
}

Status save_area_cache(std::string_view file_name, const Area& area) {
  std::string out;
  write_area(area, out);
  return write_data_file(file_name, out);
}

Result<Area> load_area_cache(std::string_view file_name) {
  auto text = read_data_file(file_name);
  if (!text) return make_error(text.error());
  return read_area(*text);
}

namespace {

bool is_area_file(const std::string& name, std::string_view prefix) {
  if (name.size() < 8 || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0;
}

// The file's name as text, none when it is not valid text (it cannot match
// a prefix of ours).
std::optional<std::string> file_name_of(const fs::path& path) {
  try {
    auto u8 = path.filename().u8string();
    return std::string(u8.begin(), u8.end());
  } catch (...) {
    return std::nullopt;
  }
}

// What a check needs of one cached area file, and what tells whether the
// file changed since it was read.
struct CachedArea {
  std::string file;
  std::uintmax_t size = 0;
  fs::file_time_type written;
  bool usable = false;  // read, and neither the demo nor a Google neighbourhood
  // Read when its time was already settled, so any later write shows as a
  // later time: only such entries go into the list file.
  bool lasting = false;
  // Listed but not read yet: its centre and radius are unknown. `settled`
  // tells what `lasting` becomes once it is read.
  bool pending = false;
  bool settled = false;
  Point center;
  double radius = 0.0;
};

// The area files of the data folder as last listed, in listing order. A
// folder whose own time has not moved holds the same files; one written to
// in the last seconds is listed again, since its time may not have moved
// yet. Each file is read again only when its size or time changed, or when
// it was written in the last seconds. The first check of a run for a folder
// starts from the list file kept beside the areas instead of nothing.
struct CachedAreas {
  fs::path dir;
  std::optional<fs::file_time_type> listed_at;
  std::vector<CachedArea> files;
  // The list file's text as read or last written; none when it was missing
  // or did not read.
  std::optional<std::string> stored;
  bool changed = false;  // since the list file was read or written
};

constexpr auto kSettledFolder = std::chrono::seconds(2);

// Raised whenever the list file's content changes meaning, so that an older
// list is rebuilt rather than misread. Form 1 also named the folder it was
// written in; its entries mean the same.
constexpr std::uint64_t kAreaListForm = 2;

// The areas of this program reach at most a few kilometres, and the point
// in an area file's name (its centre, or the bookmark's place) lies inside
// it: a file named farther than this from the position cannot hold it.
constexpr double kNameReachM = 25000.0;
// The name, version, centre and radius come first in an area file.
constexpr std::size_t kAreaHeadBytes = 4096;

using FileTimeRep = fs::file_time_type::rep;
static_assert(std::is_integral_v<FileTimeRep> && sizeof(FileTimeRep) <= sizeof(std::int64_t));

bool by_file(const CachedArea& a, const CachedArea& b) { return a.file < b.file; }

// The point of "area_v{digits}_[cover_]{lat}_{lon}.json"; none for another name.
std::optional<Point> point_in_name(std::string_view name) {
  if (!name.starts_with("area_v") || !name.ends_with(".json")) return std::nullopt;
  name.remove_suffix(5);
  name.remove_prefix(6);
  const std::size_t after_version = name.find('_');
  if (after_version == std::string_view::npos) return std::nullopt;
  name.remove_prefix(after_version + 1);
  if (name.starts_with("cover_")) name.remove_prefix(6);
  const std::size_t split = name.find('_');
  if (split == std::string_view::npos) return std::nullopt;
  Point p;
  const std::string_view lat = name.substr(0, split);
  const std::string_view lon = name.substr(split + 1);
  const auto a = std::from_chars(lat.data(), lat.data() + lat.size(), p.lat);
  const auto b = std::from_chars(lon.data(), lon.data() + lon.size(), p.lon);
  if (a.ec != std::errc() || a.ptr != lat.data() + lat.size() || b.ec != std::errc() ||
      b.ptr != lon.data() + lon.size() || !is_valid(p))
    return std::nullopt;
  return p;
}

bool could_hold(const CachedArea& entry, const Point& position) {
  const std::optional<Point> named = point_in_name(entry.file);
  return !named || haversine_m(*named, position) <= kNameReachM;
}

// The name, version, centre and radius from the head of an area file, when
// they all come before anything else.
std::optional<Area> read_area_head(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(kAreaHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (std::string_view(head).starts_with(kByteOrderMark)) head.erase(0, kByteOrderMark.size());
  json::Reader r(head);
  Area area;
  bool name = false;
  bool center = false;
  bool radius = false;
  if (!r.begin_object()) return std::nullopt;
  while (!(name && center && radius)) {
    std::string_view key;
    if (r.next_member(key) != json::Step::item) return std::nullopt;
    if (key == "name" && !name) {
      name = r.read_string(area.name);
      if (!name || !is_valid_utf8(area.name)) return std::nullopt;
    } else if (key == "version") {
      if (!r.read_u8(area.version)) return std::nullopt;
    } else if (key == "center" && !center) {
      if (!(center = read_value(r, area.center))) return std::nullopt;
    } else if (key == "radius" && !radius) {
      if (!(radius = r.read_f64(area.radius))) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return area;
}

// Reads a listed file: its head when that tells enough, else the whole file.
void read_cached_area(const fs::path& dir, CachedArea& entry) {
  entry.pending = false;
  entry.usable = false;
  entry.lasting = false;
  const fs::path path = dir / utf8_path(entry.file);
  std::optional<Area> area = read_area_head(path);
  if (!area) {
    // A file that could not be read (in use, say) is tried again next run.
    auto text = read_text(path);
    if (!text) return;
    if (auto loaded = read_area(*text)) area = std::move(loaded).value();
  }
  if (area) {
    entry.usable = area->name != kDemoAreaName && area->version != 10;
    entry.center = area->center;
    entry.radius = area->radius;
  }
  entry.lasting = entry.settled && std::isfinite(entry.center.lat) && std::isfinite(entry.center.lon) &&
                  std::isfinite(entry.radius);
}

// Lists the folder again when it may have changed: each file new or changed
// since is marked pending, to be read. Sets `changed` when a file was new,
// changed or gone.
void list_cached_areas(CachedAreas& cache, const fs::path& dir) {
  std::error_code ec;
  const fs::file_time_type folder_time = fs::last_write_time(dir, ec);
  if (ec) {
    cache.listed_at.reset();
    cache.files.clear();
    return;
  }
  const auto now = fs::file_time_type::clock::now();
  const bool settled = now - folder_time > kSettledFolder;
  if (cache.listed_at && *cache.listed_at == folder_time && settled) return;
  // The list keeps the area files; any other prefix is read file by file.
  std::optional<FolderListing> listing = list_files(dir, "area_");
  if (!listing) return;
  std::vector<CachedArea> before = std::move(cache.files);
  std::sort(before.begin(), before.end(), by_file);
  cache.files.clear();
  cache.listed_at = settled ? std::optional(folder_time) : std::nullopt;
  bool fresh = false;
  std::size_t kept = 0;
  CachedArea probe;
  for (ListedFile& listed : listing->files) {
    if (!is_area_file(listed.name, "area_")) continue;
    const fs::file_time_type written = listed.known ? listed.written : fs::file_time_type{};
    const bool file_settled = listed.known && now - written > kSettledFolder;
    probe.file = listed.name;
    const auto known = std::lower_bound(before.begin(), before.end(), probe, by_file);
    if (file_settled && known != before.end() && known->file == listed.name && known->size == listed.size &&
        known->written == written) {
      cache.files.push_back(*known);  // a copy: moving the name would unsort `before`
      ++kept;
    } else {
      CachedArea& entry = cache.files.emplace_back();
      entry.file = std::move(listed.name);
      entry.size = listed.size;
      entry.written = written;
      entry.pending = true;
      entry.settled = file_settled;
      fresh = true;
    }
  }
  // A listing cut short says nothing of the files it did not reach.
  if (listing->complete && (fresh || kept != before.size())) cache.changed = true;
}

// {"form":2,"areas":[[file,size,time,usable,lat,lon,radius],...]} with the
// areas by file name. The time is the file time's count, compared only for
// equality by this program.
std::string area_list_text(const CachedAreas& cache) {
  std::vector<const CachedArea*> kept;
  for (const CachedArea& a : cache.files) {
    if (a.lasting && is_valid_utf8(a.file)) kept.push_back(&a);
  }
  std::sort(kept.begin(), kept.end(),
            [](const CachedArea* a, const CachedArea* b) { return by_file(*a, *b); });
  std::string out;
  json::Writer w(out);
  w.raw(R"({"form":)");
  w.number(kAreaListForm);
  w.raw(R"(,"areas":[)");
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const CachedArea& a = *kept[i];
    w.raw(i == 0 ? "[" : ",[");
    w.string(a.file);
    w.raw(',');
    w.number(static_cast<std::uint64_t>(a.size));
    w.raw(',');
    w.number(static_cast<std::int64_t>(a.written.time_since_epoch().count()));
    w.raw(',');
    w.boolean(a.usable);
    w.raw(',');
    w.number(a.center.lat);
    w.raw(',');
    w.number(a.center.lon);
    w.raw(',');
    w.number(a.radius);
    w.raw(']');
  }
  w.raw("]}");
  return out;
}

// The list file's new text when it is due: the files changed and all are
// read, and the text says something the stored one does not.
std::optional<std::string> due_list_text(CachedAreas& cache) {
  if (!cache.changed) return std::nullopt;
  if (std::any_of(cache.files.begin(), cache.files.end(), [](const CachedArea& a) { return a.pending; }))
    return std::nullopt;
  cache.changed = false;
  const bool nothing_to_keep =
      std::none_of(cache.files.begin(), cache.files.end(), [](const CachedArea& a) { return a.lasting; });
  std::string text = area_list_text(cache);
  if (text == cache.stored || (!cache.stored && nothing_to_keep)) return std::nullopt;
  return text;
}

bool read_area_entry(json::Reader& r, CachedArea& a) {
  std::uint64_t size = 0;
  std::int64_t time = 0;
  const bool read =
      r.begin_array() && r.next_element() == json::Step::item && r.read_string(a.file) &&
      r.next_element() == json::Step::item && r.read_u64(size) && r.next_element() == json::Step::item &&
      r.read_i64(time) && r.next_element() == json::Step::item && r.read_bool(a.usable) &&
      r.next_element() == json::Step::item && r.read_f64(a.center.lat) &&
      r.next_element() == json::Step::item && r.read_f64(a.center.lon) &&
      r.next_element() == json::Step::item && r.read_f64(a.radius) && r.next_element() == json::Step::end;
  if (!read || size > std::numeric_limits<std::uintmax_t>::max() ||
      time < std::numeric_limits<FileTimeRep>::min() || time > std::numeric_limits<FileTimeRep>::max())
    return false;
  a.size = static_cast<std::uintmax_t>(size);
  a.written = fs::file_time_type(fs::file_time_type::duration(static_cast<FileTimeRep>(time)));
  a.lasting = true;
  return true;
}

// The entries of a list file of this form or form 1, by file name; none for
// anything else. The folder form 1 names is not compared: the names are
// relative to the folder the list lies in.
std::optional<std::vector<CachedArea>> read_area_list(std::string_view text) {
  json::Reader r(text);
  std::optional<std::uint64_t> form;
  std::optional<std::string> written_for;
  std::optional<std::vector<CachedArea>> areas;
  if (!r.begin_object()) return std::nullopt;
  for (;;) {
    std::string_view key;
    const json::Step step = r.next_member(key);
    if (step == json::Step::error) return std::nullopt;
    if (step == json::Step::end) break;
    if (key == "form" && !form) {
      if (!r.read_u64(form.emplace())) return std::nullopt;
    } else if (key == "folder" && !written_for) {
      if (!r.read_string(written_for.emplace())) return std::nullopt;
    } else if (key == "areas" && !areas) {
      if (!r.begin_array()) return std::nullopt;
      areas.emplace();
      for (json::Step s; (s = r.next_element()) != json::Step::end;) {
        if (s == json::Step::error || !read_area_entry(r, areas->emplace_back())) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  const bool known_form = (form == kAreaListForm && !written_for) || (form == 1 && written_for);
  if (!r.finish() || !known_form || !areas) return std::nullopt;
  std::sort(areas->begin(), areas->end(), by_file);
  const auto twice =
      std::adjacent_find(areas->begin(), areas->end(),
                         [](const CachedArea& a, const CachedArea& b) { return a.file == b.file; });
  if (twice != areas->end()) return std::nullopt;
  return areas;
}

// The first check of a run for a folder: what the list file beside the
// areas tells, or nothing when it is missing, does not read or is of
// another form.
void load_area_list(CachedAreas& cache, const fs::path& dir) {
  cache = CachedAreas{};
  cache.dir = dir;
  auto text = read_text(dir / utf8_path(kAreaListFileName));
  if (!text) return;
  auto entries = read_area_list(*text);
  if (!entries) return;
  cache.files = std::move(*entries);
  cache.stored = std::move(text).value();
}

struct AreaListState {
  std::mutex guard;
  std::condition_variable rebuilt;
  CachedAreas cache;
  // Raised whenever the cache starts afresh, so that a background reading
  // begun before does not mix into it.
  std::uint64_t generation = 0;
  bool rebuilding = false;
};
AreaListState& area_list_state() {
  static auto& state = *new AreaListState;
  return state;
}

// The first check of a run for `dir`, and any later one, start here.
void refresh_area_list(AreaListState& state, const fs::path& dir) {
  if (state.cache.dir != dir) {
    load_area_list(state.cache, dir);
    ++state.generation;
  }
  list_cached_areas(state.cache, dir);
}

// Said once a run: the list only spares the next start a read of every map.
void report_area_list_not_kept(std::string_view error) {
  std::string sentence = "The list of stored maps is not kept, so the next start reads every map: " +
                         write_failure_reason(kAreaListFileName, error);
  if (!sentence.ends_with('.')) sentence += '.';
  report_not_kept("map list", std::move(sentence));
}

// Reads the pending files in the background, a batch at a time, without
// holding the lock while reading, then writes the list. One runs at a time.
void rebuild_in_background(AreaListState& state, const fs::path& dir) {
  if (state.rebuilding) return;
  state.rebuilding = true;
  const std::uint64_t generation = state.generation;
  std::thread([&state, dir, generation] {
    std::unique_lock lock(state.guard);
    while (state.generation == generation) {
      std::vector<CachedArea> batch;
      for (const CachedArea& a : state.cache.files) {
        if (a.pending) batch.push_back(a);
      }
      if (batch.empty()) {
        std::optional<std::string> text = due_list_text(state.cache);
        if (!text) break;
        lock.unlock();
        // The list is a cache: when it cannot be written the next run reads
        // the files again. A folder removed meanwhile is not made again.
        std::error_code ec;
        bool written = false;
        if (fs::is_directory(dir, ec)) {
          Status status = write_file_in(dir, kAreaListFileName, *text);
          written = static_cast<bool>(status);
          if (!written) report_area_list_not_kept(status.error());
        }
        lock.lock();
        if (written && state.generation == generation) state.cache.stored = std::move(text);
        break;
      }
      lock.unlock();
      for (CachedArea& a : batch) read_cached_area(dir, a);
      lock.lock();
      if (state.generation != generation) break;
      std::sort(batch.begin(), batch.end(), by_file);
      // A file listed again meanwhile with another size or time stays pending.
      for (CachedArea& a : state.cache.files) {
        if (!a.pending) continue;
        const auto read = std::lower_bound(batch.begin(), batch.end(), a, by_file);
        if (read != batch.end() && read->file == a.file && read->size == a.size && read->written == a.written)
          a = *read;
      }
    }
    state.rebuilding = false;
    state.rebuilt.notify_all();
  }).detach();
}

// Every file read and measured, as the check did before it kept a list.
std::optional<Area> scan_cached_areas(const fs::path& dir, const Point& position, std::string_view prefix,
                                      std::string* file) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::optional<Area> best;
  double best_distance = 0.0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::optional<std::string> name = file_name_of(it->path());
    if (!name || !is_area_file(*name, prefix)) continue;
    auto loaded = load_area_cache(*name);
    if (!loaded) continue;
    Area area = normalize_area_places(std::move(loaded).value());
    if (area.name == kDemoAreaName || area.version == 10) continue;
    double d = haversine_m(area.center, position);
    if (!(area.radius - 450.0 > d)) continue;
    if (!best || d < best_distance) {
      best = std::move(area);
      best_distance = d;
      if (file != nullptr) *file = *name;
    }
  }
  return best;
}

bool holds(const Area& area, const Point& position) {
  return area.name != kDemoAreaName && area.version != 10 &&
         area.radius - 450.0 > haversine_m(area.center, position);
}

}  // namespace

std::optional<Area> find_cached_area(const Point& position, std::string_view prefix, std::string* file) {
  fs::path dir = resolve_data_dir();
  if (dir.empty()) return std::nullopt;
  if (prefix.size() != 8 || !prefix.starts_with("area_"))
    return scan_cached_areas(dir, position, prefix, file);
  AreaListState& state = area_list_state();
  // A file that changed since it was listed shows when it is loaded: its
  // entry is mended and the choice made again. Only a file rewritten at every
  // turn could keep that going.
  for (int turn = 0; turn < 8; ++turn) {
    std::optional<std::string> chosen;
    std::optional<std::string> list_text;
    {
      std::lock_guard lock(state.guard);
      refresh_area_list(state, dir);
      CachedAreas& cache = state.cache;
      bool left_pending = false;
      for (CachedArea& entry : cache.files) {
        if (!entry.pending) continue;
        if (is_area_file(entry.file, prefix) && could_hold(entry, position)) {
          read_cached_area(dir, entry);
        } else {
          left_pending = true;
        }
      }
      if (left_pending) {
        rebuild_in_background(state, dir);
      } else {
        list_text = due_list_text(cache);
      }
      double best_distance = 0.0;
      for (const CachedArea& entry : cache.files) {
        if (entry.pending || !entry.usable || !is_area_file(entry.file, prefix)) continue;
        const double d = haversine_m(entry.center, position);
        if (!(entry.radius - 450.0 > d)) continue;
        if (!chosen || d < best_distance) {
          chosen = entry.file;
          best_distance = d;
        }
      }
    }
    // The list file is a cache: when it cannot be written the next run reads
    // the files again.
    if (list_text) {
      if (Status written = write_data_file(kAreaListFileName, *list_text); !written) {
        report_area_list_not_kept(written.error());
      } else {
        std::lock_guard lock(state.guard);
        if (state.cache.dir == dir) state.cache.stored = std::move(list_text);
      }
    }
    if (!chosen) return std::nullopt;
    auto loaded = load_area_cache(*chosen);
    std::lock_guard lock(state.guard);
    const auto entry = std::find_if(state.cache.files.begin(), state.cache.files.end(),
                                    [&](const CachedArea& a) { return a.file == *chosen; });
    if (entry == state.cache.files.end()) continue;
    if (loaded && holds(*loaded, position) && entry->center == loaded->center &&
        entry->radius == loaded->radius) {
      if (file != nullptr) *file = *chosen;
      return normalize_area_places(std::move(loaded).value());
    }
    entry->usable = loaded && loaded->name != kDemoAreaName && loaded->version != 10;
    if (loaded) {
      entry->center = loaded->center;
      entry->radius = loaded->radius;
    }
    // Not kept in the list: its size and time may not tell the change.
    entry->lasting = false;
    state.cache.listed_at.reset();
    state.cache.changed = true;
  }
  return std::nullopt;
}

std::vector<std::string> known_area_files() {
  const fs::path dir = resolve_data_dir();
  AreaListState& state = area_list_state();
  std::lock_guard lock(state.guard);
  refresh_area_list(state, dir);
  std::vector<std::string> names;
  names.reserve(state.cache.files.size());
  for (const CachedArea& a : state.cache.files) names.push_back(a.file);
  std::sort(names.begin(), names.end());
  return names;
}

void wait_for_area_list() {
  AreaListState& state = area_list_state();
  std::unique_lock lock(state.guard);
  state.rebuilt.wait(lock, [&] { return !state.rebuilding; });
}

void forget_cached_area_list() {
  AreaListState& state = area_list_state();
  std::unique_lock lock(state.guard);
  state.rebuilt.wait(lock, [&] { return !state.rebuilding; });
  state.cache = CachedAreas{};
  ++state.generation;
}

Result<std::string> read_text_file(const fs::path& path) { return read_text(path); }

Status write_file_directly(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    if (Status made = create_folders(path.parent_path()); !made) return made;
  }
  return write_file_bytes(path, bytes);
}

std::optional<std::string> read_key_file(const fs::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  std::string_view view = *text;
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return std::string(trim_unicode_space(view));
}

}  // namespace vl
