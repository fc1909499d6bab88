#include "app/option_rows.hpp"

#include "common/format.hpp"

namespace vl::ui {
namespace {

std::string on_off(bool on) { return on ? "On" : "Off"; }

std::string speed(const char* name, double kmh) { return std::string(name) + format_fixed(kmh, 0) + " km/h"; }

}  // namespace

std::string data_budget_text(std::uint64_t megabytes) {
  if (megabytes < 1024) return format_uint(megabytes) + " MB";
  if (megabytes % 1024 == 0) return format_uint(megabytes / 1024) + " GB";
  return format_fixed(static_cast<double>(megabytes) / 1024.0, 1) + " GB";
}

std::vector<std::string> option_rows(const DrivingSettings& s) {
  const std::string wait =
      s.signal_wait_seconds == 0 ? std::string("Off") : format_uint(s.signal_wait_seconds) + " seconds";
  return {
      "Route: " + std::string(route_preference_label(s.route_preference)),
      "Simulated signal wait: " + wait,
      "Live traffic: " + on_off(s.live_traffic),
      speed("Built-up fallback: ", s.fallback.built_up),
      speed("Suburban fallback: ", s.fallback.suburban),
      speed("Rural fallback: ", s.fallback.rural),
      speed("Open-road fallback: ", s.fallback.open_road),
      std::string("Map and route source: ") + (s.google_mode ? "Google Maps" : "OpenStreetMap"),
      "EV cabin sound: " + on_off(s.ev_audio),
      "EV cabin volume: " + format_uint(s.ev_volume) + " percent",
      "Data folder budget: " + data_budget_text(s.data_budget_mb),
  };
}

}  // namespace vl::ui
