#include "data/cached_areas.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/utf8.hpp"
#include "data/atomic_write.hpp"
#include "data/store.hpp"
#include "data/system.hpp"
#include "data/write_failure.hpp"
#include "map/demo.hpp"
#include "map/geodesy.hpp"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
// written in; its entries mean the same, but an earlier version's reader
// judged them.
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
    auto text = read_text_file(path);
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
// relative to the folder the list lies in. Form 1's word that a file is
// unusable is an earlier reader's: such a file is left out, to be read
// again, rather than hide an area this program reads.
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
  if (form != kAreaListForm) std::erase_if(*areas, [](const CachedArea& a) { return !a.usable; });
  return areas;
}

// The first check of a run for a folder: what the list file beside the
// areas tells, or nothing when it is missing, does not read or is of
// another form.
void load_area_list(CachedAreas& cache, const fs::path& dir) {
  cache = CachedAreas{};
  cache.dir = dir;
  auto text = read_text_file(dir / utf8_path(kAreaListFileName));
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

}  // namespace vl
