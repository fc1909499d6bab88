/*
 * Fetches the current conditions at a point and turns them into a WeatherReport, which can then be
 * spoken or stored as JSON. fetch_weather paces and sends the request, then leaves the body to
 * read_weather_reply. That reader insists on a temperature and a weather code, but lets wind and
 * precipitation fall back to 0. describe_weather builds its sentence from the finished report
 * alone and leaves out light wind and slight precipitation.
 */
#include "services/weather.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "common/counted.hpp"
#include "common/format.hpp"
#include "common/json_record.hpp"
#include "common/numeric.hpp"
#include "data/system.hpp"

namespace vl {

namespace {

// These names belong to the program's own JSON form and differ from the service's, such as
// "temperature_2m". Renaming one changes both what write_value emits and what read_value looks
// for.
constexpr auto kWeatherReport = json::record<WeatherReport>(      //
    "WeatherReport",                                              //
    json::field<&WeatherReport::temperature_c>("temperature_c"),  //
    json::field<&WeatherReport::wind_speed_kmh>("wind_speed_kmh"),
    json::field<&WeatherReport::wind_direction_deg>("wind_direction_deg"),
    json::field<&WeatherReport::precipitation_mm>("precipitation_mm"),
    json::field<&WeatherReport::weather_code>("weather_code"));

// Shortest text that reads back to the same double, never with an exponent:
// 48.0 is "48", 1e-7 is "0.0000001".
std::string coordinate_text(double value) {
  // In fixed notation the shortest text of a finite double stays under 330 characters, even for
  // tiny values with over 300 zeros after the point, so 400 is enough and the error code needs no
  // check.
  std::array<char, 400> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

// A value of the wrong type counts as missing too. The 0 lies below the limits in
// describe_weather, so an absent wind or precipitation is simply not mentioned.
double number_or_zero(const json::Value* current, std::string_view key) {
  const json::Value* v = current ? current->find(key) : nullptr;
  std::optional<double> d = v ? v->to_double() : std::nullopt;
  return d.value_or(0.0);
}

}  // namespace

std::string weather_url() {
  // Taken as it is, an empty value included; a value that is not Unicode
  // text counts as missing.
  if (auto value = environment_text(kWeatherUrlVariable)) return *value;
  return kDefaultWeatherUrl;
}

Result<WeatherReport> fetch_weather(WorkerContext& context, const Point& point) {
  pace_request(context);
  HttpRequest request;
  request.url = weather_url();
  // The names after "current" are the keys that read_weather_reply looks up; a further reading has
  // to be added in both places.
  request.query = {
      {"latitude", coordinate_text(point.lat)},
      {"longitude", coordinate_text(point.lon)},
      {"current", "temperature_2m,weather_code,wind_speed_10m,wind_direction_10m,precipitation"},
  };
  request.timeout = kWeatherTimeout;
  // Leaves judging the status to the client: nothing below looks at reply->status.
  request.check_status = true;
  HttpResult reply = context.client->send(request);
  if (!reply) return make_error("Weather unavailable: " + reply.error());
  return read_weather_reply(reply->body);
}

Result<WeatherReport> read_weather_reply(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return make_error("Weather unavailable: the reply is not valid JSON (" + parsed.error() + ")");
  const json::Value* current = parsed->find("current");

  // A reply without a "current" object has no error of its own; it ends here as one without a
  // temperature.
  const json::Value* temperature = current ? current->find("temperature_2m") : nullptr;
  std::optional<double> temperature_c = temperature ? temperature->to_double() : std::nullopt;
  if (!temperature_c) return make_error("Weather response has no temperature");

  const json::Value* code = current ? current->find("weather_code") : nullptr;
  std::optional<std::uint64_t> code_value = code ? code->to_u64() : std::nullopt;
  // Code 0 means clear sky, so a missing code has to fail; a default of 0 would announce fine
  // weather that nobody reported.
  if (!code_value) return make_error("Weather response has no conditions");

  WeatherReport report;
  report.temperature_c = *temperature_c;
  report.wind_speed_kmh = number_or_zero(current, "wind_speed_10m");
  report.wind_direction_deg = number_or_zero(current, "wind_direction_10m");
  report.precipitation_mm = number_or_zero(current, "precipitation");
  // A low byte would turn 317 into 61, "rain"; 255 has no words of its own.
  report.weather_code = static_cast<std::uint8_t>(std::min<std::uint64_t>(*code_value, 255));
  return report;
}

// Codes in the gaps between the ranges, such as 4, 58 or 90, and those from 100 up fall through to
// the last line, so every value gets some words.
std::string_view weather_condition(std::uint8_t code) {
  if (code == 0) return "clear sky";
  if (code == 1) return "mostly clear";
  if (code == 2) return "partly cloudy";
  if (code == 3) return "overcast";
  if (code == 45 || code == 48) return "fog";
  if (code >= 51 && code <= 57) return "drizzle";
  if (code >= 61 && code <= 67) return "rain";
  if (code >= 71 && code <= 77) return "snow";
  if (code >= 80 && code <= 82) return "rain showers";
  if (code == 85 || code == 86) return "snow showers";
  if (code >= 95 && code <= 99) return "thunderstorms";
  return "mixed conditions";
}

std::string describe_weather(const WeatherReport& report) {
  // Negative zero compares equal to 0.0, so the assignment below, which looks idle, is what drops
  // the sign. Without it the text could begin with "-0 degrees".
  double rounded = round_half_away(report.temperature_c);
  // -0.4 rounds to -0, which is said "0".
  if (rounded == 0.0) rounded = 0.0;
  std::string text = counted(format_fixed(rounded, 0), "degree", "degrees");
  text += " Celsius, ";
  text += weather_condition(report.weather_code);
  // The limit keeps "0.0 millimetres" from being spoken: 0.4 is left out, 0.5 is said.
  if (report.precipitation_mm >= 0.5) {
    text += ", precipitation ";
    text += format_fixed(report.precipitation_mm, 1);
    text += " millimetres";
  }
  // Compared before rounding, so 4.9 stays unsaid although it would be written as "5". The wind
  // direction is in the report but not in the sentence.
  if (report.wind_speed_kmh >= 5.0) {
    text += ", wind ";
    text += format_fixed(report.wind_speed_kmh, 0);
    text += " kilometres per hour";
  }
  return text;
}

// Both directions use the one table above, so a field added there is read and written alike.
bool read_value(json::Reader& r, WeatherReport& out) { return json::read_record(r, kWeatherReport, out); }
void write_value(json::Writer& w, const WeatherReport& v) { json::write_record(w, kWeatherReport, v); }

}  // namespace vl
