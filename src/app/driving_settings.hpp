#pragma once

// The user's map and driving settings and their file, driving_settings.json
// in the data folder. Read once at start-up; changed only by the options screen.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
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

  friend bool operator==(const DrivingSettings&, const DrivingSettings&) = default;
};

// A signal wait of at most 30 s, a volume of at most 100 and every fallback
// speed a finite number from 10 to 130 km/h.
bool is_valid(const DrivingSettings& settings);

// The record of one whole text: every key optional, the array form may stop
// early, only white space after it. Errors name "struct DrivingSettings".
Result<DrivingSettings> parse_driving_settings(std::string_view text);

// What start-up takes from a file's text: the settings when they parse and
// are valid, else all defaults (never a mix). Reasons are dropped.
DrivingSettings driving_settings_from_text(std::string_view text);

// Start-up's reader: the file of the data folder; a missing or unreadable
// file gives the defaults. Never fails, reports nothing.
DrivingSettings read_driving_settings();

// Writes the file atomically; nothing, or the error text of the first step
// that failed (the options screen announces it).
Status save_driving_settings(const DrivingSettings& settings);

// The compact text written to the file, keys in declaration order.
std::string write_driving_settings(const DrivingSettings& settings);

[[nodiscard]] bool read_value(json::Reader& r, DrivingSettings& out);
void write_value(json::Writer& w, const DrivingSettings& v);

}  // namespace vl::ui
