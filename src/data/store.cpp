/*
 * Maps names to whole files of the data folder and moves text, JSON and areas in and out of them.
 * A read resolves the name against the data folder, loads the text and only then parses it, so a
 * read error is passed up before any parser runs. A write builds its full text in memory first and
 * hands it to write_data_file in one call. Cache names come from rounded coordinates, so points
 * that round alike share a file.
 */
#include "data/store.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/format.hpp"
#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/utf8.hpp"
#include "data/atomic_write.hpp"
#include "data/folder_lock.hpp"
#include "map/overpass.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

// Every file here is read as UTF-8 text without a byte-order mark.
Result<std::string> read_text(const fs::path& path, bool* missing = nullptr) {
  return read_text_file(path, missing);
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
    // Each member's value is sorted before the members themselves are put in order, so nested
    // objects come out sorted too.
    for (const json::Member& m : *o) out.push_back({m.key, sorted(m.value)});
    std::stable_sort(out.begin(), out.end(),
                     [](const json::Member& x, const json::Member& y) { return x.key < y.key; });
    return json::Value(std::move(out));
  }
  return value;
}

// Five decimals for each coordinate: latitude 52.5 and longitude 13.4 give "52.50000_13.40000".
// The cache names below are built on this, so another precision would no longer find the files
// already stored.
std::string coordinate_key(const Point& point) {
  return format_fixed(point.lat, 5) + "_" + format_fixed(point.lon, 5);
}

}  // namespace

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

std::string numbered_area_cache_name(const Point& point, unsigned n) {
  return "area_v9_" + coordinate_key(point) + "_" + format_uint(n) + ".json";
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

bool remove_data_file(std::string_view file_name) {
  const fs::path dir = resolve_data_dir();
  // With an empty folder the joined path would be relative, and the removal would act on the
  // working directory.
  if (dir.empty()) return false;
  const fs::path path = dir / utf8_path(file_name);
  std::error_code ec;
  // fs::remove also deletes an empty folder, so folders are refused first. symlink_status does not
  // follow links: a link to a folder is not a folder here, and the link itself is removed.
  if (fs::is_directory(fs::symlink_status(path, ec))) return false;
  // fs::remove returns false without an error when nothing has that name, so a missing file also
  // gives false.
  return fs::remove(path, ec) && !ec;
}

std::optional<std::string> read_key_file(const fs::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  std::string_view view = *text;
  // The mark goes before the trimming, because U+FEFF is not white space and would shield any
  // spaces behind it.
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  return std::string(trim_unicode_space(view));
}

}  // namespace vl
