#pragma once

// The user's and the drive's weather requests: sent straight to the worker,
// one at a time, or answered from the last report when a fresh one is at hand.

#include <chrono>
#include <string_view>

namespace vl {
struct WeatherReport;
}

namespace vl::ui {

struct AppState;

// Shown after every weather report, never spoken.
inline constexpr std::string_view kWeatherSourceLine =
    "Source: Open-Meteo, https://open-meteo.com/. Weather data CC BY 4.0.";

inline constexpr std::string_view kWeatherOnItsWay = "Weather update is already on its way.";
inline constexpr std::string_view kWeatherChecking = "Checking current weather at your virtual position.";
inline constexpr std::string_view kWeatherUnavailable = "Weather service is unavailable.";

// An explicit request repeats the stored report within 1,000 m and 120 s of
// the last request; an automatic one waits for 5,000 m or 600 s.
inline constexpr double kWeatherRepeatDistanceM = 1000.0;
inline constexpr std::chrono::seconds kWeatherRepeatTime{120};
inline constexpr double kWeatherRecheckDistanceM = 5000.0;
inline constexpr std::chrono::seconds kWeatherRecheckTime{600};

// `explicit_request`: Y, the weather button, or the start of a drive; false
// for the drive's periodic check. While a drive runs the reply does the
// speaking, so the sent and unavailable texts are left out.
void request_weather(AppState& state, bool explicit_request, bool drive_running);
// The same while no drive runs: Y asks explicitly.
void request_weather(AppState& state, bool explicit_request);

inline constexpr std::string_view kWeatherLabel = "Current modeled weather";

// "{label}: {report in words}." spoken, then the source line shown.
void announce_weather(AppState& state, std::string_view label, const WeatherReport& report);

}  // namespace vl::ui
