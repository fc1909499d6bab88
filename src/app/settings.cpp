#include "app/settings.hpp"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>

#include "common/json_reader.hpp"
#include "common/json_record.hpp"
#include "common/json_writer.hpp"
#include "data/folder_lock.hpp"
#include "data/store.hpp"

namespace vl::ui {

namespace {

using json::field;
using json::Presence;

template <auto Member>
constexpr SettingField setting(std::string_view key, std::string_view words) {
  return {field<Member>(key, Presence::defaulted_written), words};
}

constexpr SettingField kSettingFields[] = {
    setting<&Settings::route_preference>("route_preference", "route preference"),
    setting<&Settings::signal_wait_seconds>("signal_wait_seconds", "signal wait"),
    setting<&Settings::live_traffic>("live_traffic", "live traffic"),
    setting<&Settings::fallback>("fallback", "fallback speeds"),
    setting<&Settings::google_mode>("google_mode", "map source"),
    setting<&Settings::ev_audio>("ev_audio", "cabin sound"),
    setting<&Settings::ev_volume>("ev_volume", "cabin sound volume"),
    setting<&Settings::data_budget_mb>("data_budget_mb", "data folder budget"),
};

constexpr auto kSettingsRecord =
    json::record_from<Settings>("DrivingSettings", kSettingFields, &SettingField::field);

bool valid_speed(double kmh) { return std::isfinite(kmh) && kmh >= 10.0 && kmh <= 130.0; }

}  // namespace

bool is_valid(const Settings& settings) {
  const FallbackSpeeds& f = settings.fallback;
  return settings.signal_wait_seconds <= 30 && settings.ev_volume <= 100 && valid_speed(f.built_up) &&
         valid_speed(f.suburban) && valid_speed(f.rural) && valid_speed(f.open_road) &&
         settings.data_budget_mb >= 100 && settings.data_budget_mb <= 1'048'576;
}

std::span<const SettingField> settings_fields() { return kSettingFields; }

Result<Settings> parse_settings(std::string_view text) { return json::read_document<Settings>(text); }

SettingsRead read_settings_text(std::string_view text) {
  SettingsRead out;
  if (Result<Settings> parsed = parse_settings(text); parsed && is_valid(*parsed)) {
    out.settings = *parsed;
    return out;
  }
  // One bad value keeps the others: each key of an object is read on its own.
  Result<json::Value> value = json::parse(text);
  const json::Object* object = value ? value->as_object() : nullptr;
  if (object == nullptr) {
    out.unreadable = true;
    return out;
  }
  for (const SettingField& entry : kSettingFields) {
    const json::Member* found = nullptr;
    bool twice = false;
    for (const json::Member& m : *object) {
      if (m.key != entry.field.key) continue;
      twice = found != nullptr;
      found = &m;
    }
    if (found == nullptr) continue;
    json::Object alone;
    alone.push_back(*found);
    Result<Settings> one = parse_settings(json::to_string(json::Value(std::move(alone))));
    if (!twice && one && is_valid(*one)) {
      entry.field.copy(out.settings, *one);
    } else {
      out.defaulted.emplace_back(entry.words);
    }
  }
  return out;
}

Settings settings_from_text(std::string_view text) { return read_settings_text(text).settings; }

namespace {

// The settings of this run as the file last had them from us (read at
// start-up or written since), per data folder: a save writes only the keys
// changed since, on top of what the file holds now, so that another
// program's change of another key is kept.
struct KnownOnDisk {
  std::mutex guard;
  std::filesystem::path dir;
  std::optional<Settings> settings;
};
KnownOnDisk& known_on_disk() {
  static auto& known = *new KnownOnDisk;
  return known;
}

void remember_on_disk(const Settings& settings) {
  KnownOnDisk& known = known_on_disk();
  std::lock_guard lock(known.guard);
  known.dir = resolve_data_dir();
  known.settings = settings;
}

std::optional<Settings> last_on_disk() {
  KnownOnDisk& known = known_on_disk();
  std::lock_guard lock(known.guard);
  if (known.dir != resolve_data_dir()) return std::nullopt;
  return known.settings;
}

}  // namespace

SettingsRead load_settings() {
  bool missing = false;
  Result<std::string> text = read_data_file(kSettingsFile, &missing);
  if (!text) {
    SettingsRead out;
    const UnreadFile unread = note_failed_read(kSettingsFile, text.error(), missing);
    out.unreadable = unread != UnreadFile::None;
    // A file left alone is written again only once it reads: a save then
    // changes in it only what the options changed from the defaults.
    if (missing || unread == UnreadFile::LeftAlone) remember_on_disk(out.settings);
    return out;
  }
  SettingsRead out = read_settings_text(*text);
  if (out.unreadable || !out.defaulted.empty()) (void)keep_aside_before_writing(kSettingsFile);
  remember_on_disk(out.settings);
  return out;
}

Settings read_settings() { return load_settings().settings; }

std::string settings_notice(const SettingsRead& read) {
  if (!read.unreadable && read.defaulted.empty()) return {};
  if (const std::optional<std::string> error =
          read.unreadable ? left_alone_error(kSettingsFile) : std::nullopt)
    return not_read_sentence("Your driving settings could not be read: ", *error,
                             ". The defaults apply, and the file is left as it is.");
  // Looking for a free name reads the folder, so only a sentence that says it asks.
  const std::string kept =
      " It is kept as " + unreadable_name(kSettingsFile) + " when the options are next saved.";
  if (read.unreadable) return "Your driving settings could not be read, so the defaults apply." + kept;
  std::string list;
  for (std::size_t i = 0; i < read.defaulted.size(); ++i) {
    if (i > 0) list += i + 1 == read.defaulted.size() ? " and " : ", ";
    list += read.defaulted[i];
  }
  return "Some driving settings could not be read, so the default applies for " + list +
         "; the others are kept." + kept;
}

Status save_settings(const Settings& settings) {
  return with_save_lock([&] {
    Settings merged = settings;
    const std::optional<Settings> before = last_on_disk();
    bool missing = false;
    Result<std::string> text = read_data_file(kSettingsFile, &missing);
    const Result<Settings> now = text ? parse_settings(*text) : make_error(text.error());
    const bool whole = now && is_valid(*now);
    // A file that did not read whole is kept aside and ours written in full;
    // one left alone at start-up is seen for the first time here.
    if (!text) {
      (void)note_failed_read(kSettingsFile, text.error(), missing);
    } else if (!whole) {
      (void)keep_aside_before_writing(kSettingsFile);
    }
    if (before && whole) {
      merged = *now;
      for (const SettingField& entry : kSettingFields) {
        if (!entry.field.same(settings, *before)) entry.field.copy(merged, settings);
      }
    }
    Status saved = write_data_file(kSettingsFile, write_settings(merged));
    if (saved) remember_on_disk(settings);
    return saved;
  });
}

std::string write_settings(const Settings& settings) { return json::write_document(settings); }

bool read_value(json::Reader& r, Settings& out) { return json::read_record(r, kSettingsRecord, out); }
void write_value(json::Writer& w, const Settings& v) { json::write_record(w, kSettingsRecord, v); }

}  // namespace vl::ui
