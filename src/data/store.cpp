#include "data/store.hpp"

#include <algorithm>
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

std::optional<Area> find_cached_area(const Point& position, std::string_view prefix) {
  fs::path dir = resolve_data_dir();
  if (dir.empty()) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::optional<Area> best;
  double best_distance = 0.0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name;
    try {
      auto u8 = it->path().filename().u8string();
      name.assign(u8.begin(), u8.end());
    } catch (...) {
      continue;  // not valid text: cannot match a prefix of ours
    }
    if (name.size() < 8 || name.compare(0, 8, prefix) != 0) continue;
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
    auto loaded = load_area_cache(name);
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
