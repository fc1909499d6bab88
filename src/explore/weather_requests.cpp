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
  if (state.weather_pending) {
    if (explicit_request) announce(state, kWeatherOnItsWay);
    return;
  }
  const Instant now = state.clock->now();
  CheckStamp& last = state.last_weather_check;
  if (last.at) {
    const double distance_m = haversine_m(last.lat, last.lon, state.lat, state.lon);
    const auto elapsed = now > *last.at ? now - *last.at : MonotonicClock::duration::zero();
    if (explicit_request) {
      if (distance_m < kWeatherRepeatDistanceM && elapsed < kWeatherRepeatTime && state.last_weather &&
          state.last_weather_answers_check) {
        announce_weather(state, kWeatherLabel, *state.last_weather);
        return;
      }
    } else if (distance_m < kWeatherRecheckDistanceM && elapsed < kWeatherRecheckTime) {
      return;
    }
  }
  // Stamped before the send, whatever its outcome.
  last = CheckStamp{state.lat, state.lon, now};
  state.last_weather_answers_check = false;
  const Point point{state.lat, state.lon};
  state.weather_pending =
      state.request_tx && !state.request_tx->send(request::FetchWeather{point, explicit_request});
  if (explicit_request && !drive_running) {
    announce(state, state.weather_pending ? kWeatherChecking : kWeatherUnavailable);
  }
}

void request_weather(AppState& state, bool explicit_request) {
  request_weather(state, explicit_request, state.drive.has_value());
}

}  // namespace vl::ui
