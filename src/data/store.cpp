#include "data/store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/utf8.hpp"
#include "data/system.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

Result<std::string> read_text(const fs::path& path, bool* missing = nullptr) {
  auto bytes = read_file_bytes(path, missing);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return make_error("stream did not contain valid UTF-8");
  return bytes;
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

// File names are UTF-8 on every system (a narrow path would use the Windows code page).
fs::path utf8_path(std::string_view name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string coordinate_key(const Point& point) {
  return format_fixed(point.lat, 5) + "_" + format_fixed(point.lon, 5);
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

Status write_data_file(std::string_view file_name, std::string_view json_text) {
  fs::path dir = resolve_data_dir();
  if (!dir.empty()) {
    if (auto made = create_folders(dir); !made) return made;
  }
  fs::path target = dir / utf8_path(file_name);
  fs::path temporary =
      dir / utf8_path(std::string(file_name) + "." + format_uint(current_process_id()) + ".tmp");
  std::lock_guard lock(target_lock(target));
  if (auto written = write_file_bytes(temporary, json_text); !written) return written;
  return replace_file(temporary, target);
}

Result<std::string> read_data_file(std::string_view file_name) {
  return read_text(resolve_data_dir() / utf8_path(file_name));
}

BookmarksFile load_bookmarks() {
  bool missing = false;
  auto text = read_text(resolve_data_dir() / "bookmarks.json", &missing);
  if (!text) return {make_error(text.error()), missing};
  json::Reader r(*text);
  std::vector<SearchResult> places;
  if (!read_search_result(r, places) || !r.finish()) return {r.error(), false};
  return {std::move(places), false};
}

Status save_bookmarks(const std::vector<SearchResult>& places) {
  std::string out;
  json::Writer w(out);
  w.raw('[');
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0) w.raw(',');
    write_search_result(places[i], w);
  }
  w.raw(']');
  return write_data_file("bookmarks.json", out);
}

Status add_bookmark(const SearchResult& place) {
  BookmarksFile file = load_bookmarks();
  if (!file.places && !file.missing) return make_error(file.places.error());
  std::vector<SearchResult> places;
  if (file.places) places = std::move(file.places).value();
  places.push_back(place);
  return save_bookmarks(places);
}

Status save_preferences(bool start_at_pc_location) {
  return write_data_file("preferences.json", start_at_pc_location ? R"({"start_at_pc_location":true})"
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
  Point center;
  double radius = 0.0;
};

// The area files of the data folder as last listed, in listing order. A
// folder whose own time has not moved holds the same files; one written to
// in the last seconds is listed again, since its time may not have moved
// yet. Each file is read again only when its size or time changed, or when
// it was written in the last seconds.
struct CachedAreas {
  fs::path dir;
  std::optional<fs::file_time_type> listed_at;
  std::vector<CachedArea> files;
};

constexpr auto kSettledFolder = std::chrono::seconds(2);

CachedArea read_cached_area(std::string name, std::uintmax_t size, fs::file_time_type written) {
  CachedArea entry;
  entry.file = std::move(name);
  entry.size = size;
  entry.written = written;
  if (auto loaded = load_area_cache(entry.file)) {
    const Area& area = *loaded;
    entry.usable = area.name != kDemoAreaName && area.version != 10;
    entry.center = area.center;
    entry.radius = area.radius;
  }
  return entry;
}

void list_cached_areas(CachedAreas& cache, const fs::path& dir) {
  std::error_code ec;
  const fs::file_time_type folder_time = fs::last_write_time(dir, ec);
  if (ec) {
    cache = {dir, std::nullopt, {}};
    return;
  }
  const bool settled = fs::file_time_type::clock::now() - folder_time > kSettledFolder;
  if (cache.dir == dir && cache.listed_at && *cache.listed_at == folder_time && settled) return;
  std::vector<CachedArea> before = std::move(cache.files);
  if (cache.dir != dir) before.clear();
  cache = {dir, settled ? std::optional(folder_time) : std::nullopt, {}};
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::optional<std::string> name = file_name_of(it->path());
    // The list keeps the area files; any other prefix is read file by file.
    if (!name || !is_area_file(*name, "area_")) continue;
    std::error_code stat_ec;
    const std::uintmax_t size = it->file_size(stat_ec);
    const fs::file_time_type written = stat_ec ? fs::file_time_type{} : it->last_write_time(stat_ec);
    const auto known =
        std::find_if(before.begin(), before.end(), [&](const CachedArea& a) { return a.file == *name; });
    const bool file_settled = fs::file_time_type::clock::now() - written > kSettledFolder;
    if (!stat_ec && file_settled && known != before.end() && known->size == size &&
        known->written == written) {
      cache.files.push_back(std::move(*known));
    } else {
      cache.files.push_back(read_cached_area(*name, size, written));
    }
  }
}

// Every file read and measured, as the check did before it kept a list.
std::optional<Area> scan_cached_areas(const fs::path& dir, const Point& position, std::string_view prefix) {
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
    }
  }
  return best;
}

}  // namespace

std::optional<Area> find_cached_area(const Point& position, std::string_view prefix) {
  fs::path dir = resolve_data_dir();
  if (dir.empty()) return std::nullopt;
  if (prefix.size() != 8 || !prefix.starts_with("area_")) return scan_cached_areas(dir, position, prefix);
  static auto& guard = *new std::mutex;
  static auto& cache = *new CachedAreas;
  std::optional<std::string> chosen;
  {
    std::lock_guard lock(guard);
    list_cached_areas(cache, dir);
    double best_distance = 0.0;
    for (const CachedArea& entry : cache.files) {
      if (!entry.usable || !is_area_file(entry.file, prefix)) continue;
      const double d = haversine_m(entry.center, position);
      if (!(entry.radius - 450.0 > d)) continue;
      if (!chosen || d < best_distance) {
        chosen = entry.file;
        best_distance = d;
      }
    }
  }
  if (!chosen) return std::nullopt;
  // A file changed since it was listed is found by reading every file.
  auto loaded = load_area_cache(*chosen);
  if (loaded && loaded->name != kDemoAreaName && loaded->version != 10 &&
      loaded->radius - 450.0 > haversine_m(loaded->center, position)) {
    std::lock_guard lock(guard);
    const auto entry = std::find_if(cache.files.begin(), cache.files.end(),
                                    [&](const CachedArea& a) { return a.file == *chosen; });
    if (entry != cache.files.end() && entry->center == loaded->center && entry->radius == loaded->radius)
      return normalize_area_places(std::move(loaded).value());
  }
  return scan_cached_areas(dir, position, prefix);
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
