#pragma once

// The user's settings, every row of the options (routes, the drive, the map
// source, the cabin sound, the data folder's budget), and their file in the
// data folder. The file keeps the name earlier versions gave it,
// driving_settings.json, and its reader's errors the record's name there,
// "DrivingSettings". Read once at start-up; changed only by the options screen.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.hpp"
#include "common/json_record.hpp"
#include "common/json_writer.hpp"
#include "common/result.hpp"
#include "map/records.hpp"
#include "navigation/route_preference.hpp"

namespace vl::ui {

inline constexpr char kSettingsFile[] = "driving_settings.json";

struct Settings {
  RoutePreference route_preference = RoutePreference::Fastest;
  std::uint8_t signal_wait_seconds = 0;  // wait at mapped signals; 0 = off
  bool live_traffic = true;
  FallbackSpeeds fallback;      // km/h where no limit is mapped
  bool google_mode = false;     // map and route source: Google Maps, else OpenStreetMap
  bool ev_audio = true;         // cabin sound during drives
  std::uint8_t ev_volume = 70;  // percent
  // The data folder's budget in MB (1 GB is 1024): past it the caches that
  // can be downloaded again are removed.
  std::uint64_t data_budget_mb = 1024;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// One key of the file with its member, and the setting as the user hears it
// named ("signal wait").
struct SettingField {
  json::Field<Settings> field;
  std::string_view words;
};
// Every key of the file, in its order: start-up reads each on its own and a
// save merges each with the file on disk, so a field added here is read,
// merged and saved with nothing else to change.
std::span<const SettingField> settings_fields();

// A signal wait of at most 30 s, a volume of at most 100, every fallback
// speed a finite number from 10 to 130 km/h and a data budget from 100 MB
// to 1,048,576 MB (1 TB).
bool is_valid(const Settings& settings);

// The record of one whole text: every key optional, the array form may stop
// early, only white space after it. Errors name "struct DrivingSettings".
Result<Settings> parse_settings(std::string_view text);

// What start-up takes from a file's text: the settings when they parse and
// are valid; else, from an object, each key that reads well and is in range
// on its own, the others at their defaults (`defaulted` names them as the
// user hears them); anything else gives all defaults and `unreadable`.
struct SettingsRead {
  Settings settings;
  bool unreadable = false;
  std::vector<std::string> defaulted;
};
SettingsRead read_settings_text(std::string_view text);
Settings settings_from_text(std::string_view text);  // its settings

// Start-up's reader of the data folder's file: a missing file gives the
// defaults. A file that read but did not parse whole is kept aside at the
// next save, so the file then written keeps what read well; one that could
// not be read is left as it is.
SettingsRead load_settings();
Settings read_settings();  // its settings
// What the user hears once at start-up about a file that did not read
// whole; empty when it read well or is missing.
std::string settings_notice(const SettingsRead& read);

// Writes the file atomically; nothing, or the error text of the first step
// that failed (the options screen announces it).
Status save_settings(const Settings& settings);

// The compact text written to the file, keys in declaration order.
std::string write_settings(const Settings& settings);

[[nodiscard]] bool read_value(json::Reader& r, Settings& out);
void write_value(json::Writer& w, const Settings& v);

}  // namespace vl::ui
