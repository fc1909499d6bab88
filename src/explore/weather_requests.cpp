/*
 * Turns a wish for weather into a request to the worker or a repeat of the stored report. A
 * pending request ends the call first, then the last check's place and time decide whether a new
 * one is due. That stamp and the pending flag live in the app state, so explicit and automatic
 * requests hold each other back.
 */
#include "explore/weather_requests.hpp"

#include "app/app_state.hpp"
#include "app/speech.hpp"
#include "map/geodesy.hpp"
#include "services/weather.hpp"

namespace vl::ui {

void announce_weather(AppState& state, std::string_view label, const WeatherReport& report) {
  std::string text(label);
  text += ": ";
  text += describe_weather(report);
  text += '.';
  announce(state, text);
  append_transcript(state, kWeatherSourceLine);
}

void request_weather(AppState& state, bool explicit_request, bool drive_running) {
  if (state.weather.pending) {
    if (explicit_request) announce(state, kWeatherOnItsWay);
    return;
  }
  const Instant now = state.clock->now();
  CheckStamp& last = state.weather.last_check;
  if (last.at) {
    const double distance_m = haversine_m(last.lat, last.lon, state.walk.lat, state.walk.lon);
    // A clock reading at or before the stamp counts as zero elapsed time rather than a negative
    // span.
    const auto elapsed = now > *last.at ? now - *last.at : MonotonicClock::duration::zero();
    // 2,000 m and 300 s after the last check, an explicit request goes on to the send while an
    // automatic one returns.
    if (explicit_request) {
      if (distance_m < kWeatherRepeatDistanceM && elapsed < kWeatherRepeatTime && state.weather.report &&
          state.weather.answers_check) {
        announce_weather(state, kWeatherLabel, *state.weather.report);
        return;
      }
    } else if (distance_m < kWeatherRecheckDistanceM && elapsed < kWeatherRecheckTime) {
      return;
    }
  }
  // Stamped before the send, whatever its outcome.
  last = CheckStamp{state.walk.lat, state.walk.lon, now};
  // Until this is set again, the stored report belongs to an earlier check and is not repeated as
  // the answer to this one.
  state.weather.answers_check = false;
  const Point point{state.walk.lat, state.walk.lon};
  state.weather.pending =
      state.requests.tx && !state.requests.tx->send(request::FetchWeather{point, explicit_request});
  if (explicit_request && !drive_running) {
    announce(state, state.weather.pending ? kWeatherChecking : kWeatherUnavailable);
  }
}

void request_weather(AppState& state, bool explicit_request) {
  request_weather(state, explicit_request, state.drive.car.has_value());
}

}  // namespace vl::ui
