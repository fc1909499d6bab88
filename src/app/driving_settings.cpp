/*
 * Reads, checks and saves the driving settings as a JSON record. One table of fields serves
 * reading, writing, rescuing single keys from a damaged file and merging. Loading remembers what
 * it read as the last known state of the file; saving compares the new settings with that state
 * and writes the differences over what the file holds now. The remembered state belongs to one
 * data folder and is guarded by its own mutex.
 */
#include "app/driving_settings.hpp"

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

// The words are what driving_settings_notice says when the value under this key cannot be used.
template <auto Member>
constexpr SettingField setting(std::string_view key, std::string_view words) {
  return {field<Member>(key, Presence::defaulted_written), words};
}

// A new setting needs a row here: without one it is not read, written, rescued or merged. A limit
// on its values belongs in is_valid.
constexpr SettingField kSettingFields[] = {
    setting<&DrivingSettings::route_preference>("route_preference", "route preference"),
    setting<&DrivingSettings::signal_wait_seconds>("signal_wait_seconds", "signal wait"),
    setting<&DrivingSettings::live_traffic>("live_traffic", "live traffic"),
    setting<&DrivingSettings::fallback>("fallback", "fallback speeds"),
    setting<&DrivingSettings::google_mode>("google_mode", "map source"),
    setting<&DrivingSettings::ev_audio>("ev_audio", "cabin sound"),
    setting<&DrivingSettings::ev_volume>("ev_volume", "cabin sound volume"),
    setting<&DrivingSettings::data_budget_mb>("data_budget_mb", "data folder budget"),
};

constexpr auto kDrivingSettings =
    json::record_from<DrivingSettings>("DrivingSettings", kSettingFields, &SettingField::field);

// Both ends count: 10 and 130 pass, 9.9 and NaN do not.
bool valid_speed(double kmh) { return std::isfinite(kmh) && kmh >= 10.0 && kmh <= 130.0; }

}  // namespace

// One answer for the whole record: a single value out of range fails it, which is why damaged
// files are then tried key by key.
bool is_valid(const DrivingSettings& settings) {
  const FallbackSpeeds& f = settings.fallback;
  return settings.signal_wait_seconds <= 30 && settings.ev_volume <= 100 && valid_speed(f.built_up) &&
         valid_speed(f.suburban) && valid_speed(f.rural) && valid_speed(f.open_road) &&
         settings.data_budget_mb >= 100 && settings.data_budget_mb <= 1'048'576;
}

std::span<const SettingField> driving_settings_fields() { return kSettingFields; }

// Checks no ranges itself; callers follow it with is_valid.
Result<DrivingSettings> parse_driving_settings(std::string_view text) {
  return json::read_document<DrivingSettings>(text);
}

// Takes the text whole if it parses and is in range. Otherwise each known key is tried alone: with
// signal_wait_seconds at 45 and a good ev_volume of 60, the volume is kept and signal wait is
// listed as defaulted.
DrivingSettingsRead read_driving_settings_text(std::string_view text) {
  DrivingSettingsRead out;
  if (Result<DrivingSettings> parsed = parse_driving_settings(text); parsed && is_valid(*parsed)) {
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
      // In this pass a key met more than once counts as bad, whatever its values, and gets its
      // default.
      twice = found != nullptr;
      found = &m;
    }
    // An absent key is no error: it keeps its default and is not listed.
    if (found == nullptr) continue;
    // An object with just this key goes through the usual parser, so the other settings stay at
    // their defaults and is_valid judges this value alone.
    json::Object alone;
    alone.push_back(*found);
    Result<DrivingSettings> one = parse_driving_settings(json::to_string(json::Value(std::move(alone))));
    if (!twice && one && is_valid(*one)) {
      entry.field.copy(out.settings, *one);
    } else {
      out.defaulted.emplace_back(entry.words);
    }
  }
  return out;
}

DrivingSettings driving_settings_from_text(std::string_view text) {
  return read_driving_settings_text(text).settings;
}

namespace {

// The settings of this run as the file last had them from us (read at
// start-up or written since), per data folder: a save writes only the keys
// changed since, on top of what the file holds now, so that another
// program's change of another key is kept.
struct KnownOnDisk {
  std::mutex guard;
  std::filesystem::path dir;
  std::optional<DrivingSettings> settings;
};
KnownOnDisk& known_on_disk() {
  // Never deleted, so the mutex and settings can still be used while other statics are destroyed
  // at exit.
  static auto& known = *new KnownOnDisk;
  return known;
}

void remember_on_disk(const DrivingSettings& settings) {
  KnownOnDisk& known = known_on_disk();
  std::lock_guard lock(known.guard);
  known.dir = resolve_data_dir();
  known.settings = settings;
}

std::optional<DrivingSettings> last_on_disk() {
  KnownOnDisk& known = known_on_disk();
  std::lock_guard lock(known.guard);
  // What was read in another data folder says nothing about this one's file; without a known
  // state, a save writes all settings.
  if (known.dir != resolve_data_dir()) return std::nullopt;
  return known.settings;
}

}  // namespace

DrivingSettingsRead load_driving_settings() {
  bool missing = false;
  Result<std::string> text = read_data_file(kDrivingSettingsFile, &missing);
  if (!text) {
    DrivingSettingsRead out;
    const UnreadFile unread = note_failed_read(kDrivingSettingsFile, text.error(), missing);
    out.unreadable = unread != UnreadFile::None;
    // A file left alone is written again only once it reads: a save then
    // changes in it only what the options changed from the defaults.
    if (missing || unread == UnreadFile::LeftAlone) remember_on_disk(out.settings);
    return out;
  }
  DrivingSettingsRead out = read_driving_settings_text(*text);
  // The next save replaces the values that could not be read, so the file as it stands has to be
  // kept first.
  if (out.unreadable || !out.defaulted.empty()) (void)keep_aside_before_writing(kDrivingSettingsFile);
  remember_on_disk(out.settings);
  return out;
}

DrivingSettings read_driving_settings() { return load_driving_settings().settings; }

std::string driving_settings_notice(const DrivingSettingsRead& read) {
  const std::string kept =
      " It is kept as " + unreadable_name(kDrivingSettingsFile) + " when the options are next saved.";
  if (const std::optional<std::string> error = left_alone_error(kDrivingSettingsFile);
      read.unreadable && error)
    return not_read_sentence("Your driving settings could not be read: ", *error,
                             ". The defaults apply, and the file is left as it is.");
  if (read.unreadable) return "Your driving settings could not be read, so the defaults apply." + kept;
  if (read.defaulted.empty()) return {};
  std::string list;
  for (std::size_t i = 0; i < read.defaulted.size(); ++i) {
    // Joins three names as signal wait, live traffic and map source.
    if (i > 0) list += i + 1 == read.defaulted.size() ? " and " : ", ";
    list += read.defaulted[i];
  }
  return "Some driving settings could not be read, so the default applies for " + list +
         "; the others are kept." + kept;
}

// The lock spans the read, the merge and the write, so a save that takes the same lock cannot slip
// in between and be lost. If this run changed only ev_volume while another program changed
// live_traffic, both changes end up in the file.
Status save_driving_settings(const DrivingSettings& settings) {
  return with_save_lock([&] {
    DrivingSettings merged = settings;
    const std::optional<DrivingSettings> before = last_on_disk();
    bool missing = false;
    Result<std::string> text = read_data_file(kDrivingSettingsFile, &missing);
    const Result<DrivingSettings> now = text ? parse_driving_settings(*text) : make_error(text.error());
    // A file that did not read whole is kept aside and ours written in full;
    // one left alone at start-up is seen for the first time here.
    if (!text) {
      (void)note_failed_read(kDrivingSettingsFile, text.error(), missing);
    } else if (!(now && is_valid(*now))) {
      (void)keep_aside_before_writing(kDrivingSettingsFile);
    }
    // Merging needs a known earlier state and a file that reads whole and in range; otherwise the
    // settings are written as given.
    if (before && now && is_valid(*now)) {
      merged = *now;
      for (const SettingField& entry : kSettingFields) {
        // Compared with the earlier state, not with the file: a difference from the file may be
        // another program's change, which must stay.
        if (!entry.field.same(settings, *before)) entry.field.copy(merged, settings);
      }
    }
    Status saved = write_data_file(kDrivingSettingsFile, write_driving_settings(merged));
    // Remembers settings rather than merged. This run does not take over another program's change,
    // so with merged remembered, its own older value would look like a new change and overwrite
    // the other at the next save. After a failed write the old state stays, and the changes still
    // count next time.
    if (saved) remember_on_disk(settings);
    return saved;
  });
}

std::string write_driving_settings(const DrivingSettings& settings) { return json::write_document(settings); }

bool read_value(json::Reader& r, DrivingSettings& out) { return json::read_record(r, kDrivingSettings, out); }
void write_value(json::Writer& w, const DrivingSettings& v) { json::write_record(w, kDrivingSettings, v); }

}  // namespace vl::ui
