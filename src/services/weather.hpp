#pragma once

// Current weather from the Open-Meteo forecast service, and its spoken form.
// Replies are never cached.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_reader.hpp"
#include "common/json_writer.hpp"
#include "common/point.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"

namespace vl {

// The payload of a weather reply, in the service's default units.
struct WeatherReport {
  double temperature_c = 0.0;       // at 2 m
  double wind_speed_kmh = 0.0;      // at 10 m; 0 when the reply lacks it
  double wind_direction_deg = 0.0;  // at 10 m; 0 when the reply lacks it
  double precipitation_mm = 0.0;    // 0 when the reply lacks it
  // WMO interpretation code. Codes above 255 are kept as 255, which reads
  // "mixed conditions" like every code without its own words.
  std::uint8_t weather_code = 0;

  friend bool operator==(const WeatherReport&, const WeatherReport&) = default;
};

inline constexpr char kWeatherUrlVariable[] = "VANTERLOOK_WEATHER_URL";
inline constexpr char kDefaultWeatherUrl[] = "https://api.open-meteo.com/v1/forecast";
inline constexpr std::chrono::milliseconds kWeatherTimeout{12'000};

// The endpoint, read again at every request: the variable unchanged when it
// is set (even empty), else the built-in default.
std::string weather_url();

// The current conditions at `point`, after the shared pacing step; or
// "Weather unavailable: {}", "Weather response has no temperature",
// "Weather response has no conditions". Worker thread only; the context must
// hold a client.
Result<WeatherReport> fetch_weather(WorkerContext& context, const Point& point);

// The report of one reply body (the part of fetch_weather after the exchange).
Result<WeatherReport> read_weather_reply(std::string_view body);

// "13 degrees Celsius, rain, precipitation 1.3 millimetres, wind 15
// kilometres per hour". Never fails.
std::string describe_weather(const WeatherReport& report);

// The condition words of a WMO code ("clear sky", ..., "mixed conditions").
std::string_view weather_condition(std::uint8_t code);

// JSON form: the five fields in declaration order.
[[nodiscard]] bool read_value(json::Reader& r, WeatherReport& out);
void write_value(json::Writer& w, const WeatherReport& v);

}  // namespace vl
