#include "app/driving_settings.hpp"

#include <cmath>

#include "common/json_record.hpp"
#include "data/store.hpp"

namespace vl::ui {

namespace {

using json::field;
using json::Presence;

constexpr auto kDrivingSettings = json::record<DrivingSettings>(                               //
    "DrivingSettings",                                                                         //
    field<&DrivingSettings::route_preference>("route_preference", Presence::defaulted),        //
    field<&DrivingSettings::signal_wait_seconds>("signal_wait_seconds", Presence::defaulted),  //
    field<&DrivingSettings::live_traffic>("live_traffic", Presence::defaulted),                //
    field<&DrivingSettings::fallback>("fallback", Presence::defaulted),                        //
    field<&DrivingSettings::google_mode>("google_mode", Presence::defaulted),                  //
    field<&DrivingSettings::ev_audio>("ev_audio", Presence::defaulted),                        //
    field<&DrivingSettings::ev_volume>("ev_volume", Presence::defaulted));

bool valid_speed(double kmh) { return std::isfinite(kmh) && kmh >= 10.0 && kmh <= 130.0; }

}  // namespace

bool is_valid(const DrivingSettings& settings) {
  const FallbackSpeeds& f = settings.fallback;
  return settings.signal_wait_seconds <= 30 && settings.ev_volume <= 100 && valid_speed(f.built_up) &&
         valid_speed(f.suburban) && valid_speed(f.rural) && valid_speed(f.open_road);
}

Result<DrivingSettings> parse_driving_settings(std::string_view text) {
  return json::read_document<DrivingSettings>(text);
}

DrivingSettings driving_settings_from_text(std::string_view text) {
  Result<DrivingSettings> parsed = parse_driving_settings(text);
  if (!parsed || !is_valid(*parsed)) return DrivingSettings{};
  return *parsed;
}

DrivingSettings read_driving_settings() {
  Result<std::string> text = read_data_file(kDrivingSettingsFile);
  if (!text) return DrivingSettings{};
  return driving_settings_from_text(*text);
}

Status save_driving_settings(const DrivingSettings& settings) {
  return write_data_file(kDrivingSettingsFile, write_driving_settings(settings));
}

std::string write_driving_settings(const DrivingSettings& settings) { return json::write_document(settings); }

bool read_value(json::Reader& r, DrivingSettings& out) { return json::read_record(r, kDrivingSettings, out); }
void write_value(json::Writer& w, const DrivingSettings& v) { json::write_record(w, kDrivingSettings, v); }

}  // namespace vl::ui
