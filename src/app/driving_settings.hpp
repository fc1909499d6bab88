#pragma once

// The user's map and driving settings and their file, driving_settings.json
// in the data folder. Read once at start-up; changed only by the options screen.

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

inline constexpr char kDrivingSettingsFile[] = "driving_settings.json";

struct DrivingSettings {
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

  friend bool operator==(const DrivingSettings&, const DrivingSettings&) = default;
};

// One key of the file with its member, and the setting as the user hears it
// named ("signal wait").
struct SettingField {
  json::Field<DrivingSettings> field;
  std::string_view words;
};
// Every key of the file, in its order: start-up reads each on its own and a
// save merges each with the file on disk, so a field added here is read,
// merged and saved with nothing else to change.
std::span<const SettingField> driving_settings_fields();

// A signal wait of at most 30 s, a volume of at most 100, every fallback
// speed a finite number from 10 to 130 km/h and a data budget from 100 MB
// to 1,048,576 MB (1 TB).
bool is_valid(const DrivingSettings& settings);

// The record of one whole text: every key optional, the array form may stop
// early, only white space after it. Errors name "struct DrivingSettings".
Result<DrivingSettings> parse_driving_settings(std::string_view text);

// What start-up takes from a file's text: the settings when they parse and
// are valid; else, from an object, each key that reads well and is in range
// on its own, the others at their defaults (`defaulted` names them as the
// user hears them); anything else gives all defaults and `unreadable`.
struct DrivingSettingsRead {
  DrivingSettings settings;
  bool unreadable = false;
  std::vector<std::string> defaulted;
};
DrivingSettingsRead read_driving_settings_text(std::string_view text);
DrivingSettings driving_settings_from_text(std::string_view text);  // its settings

// Start-up's reader of the data folder's file: a missing file gives the
// defaults. A file that read but did not parse whole is kept aside at the
// next save, so the file then written keeps what read well; one that could
// not be read is left as it is.
DrivingSettingsRead load_driving_settings();
DrivingSettings read_driving_settings();  // its settings
// What the user hears once at start-up about a file that did not read
// whole; empty when it read well or is missing.
std::string driving_settings_notice(const DrivingSettingsRead& read);

// Writes the file atomically; nothing, or the error text of the first step
// that failed (the options screen announces it).
Status save_driving_settings(const DrivingSettings& settings);

// The compact text written to the file, keys in declaration order.
std::string write_driving_settings(const DrivingSettings& settings);

[[nodiscard]] bool read_value(json::Reader& r, DrivingSettings& out);
void write_value(json::Writer& w, const DrivingSettings& v);

}  // namespace vl::ui
