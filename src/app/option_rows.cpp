/*
 * Holds the table of option rows, each with its label, the text of its value, its step and the
 * effect of a change, and the arithmetic behind the steps. The list's text and row count both come
 * from this table, so its order is the order on screen. A step first snaps a stored value to the
 * nearest stop, then moves: waits, speeds and the route wrap round, while volume and budget halt
 * at their ends.
 */
#include "app/option_rows.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/counted.hpp"
#include "common/format.hpp"

namespace vl::ui {
namespace {

constexpr int kWaitStep = 5;
constexpr int kWaitStops = 7;  // Off, 5, ..., 30
constexpr double kSpeedLowest = 10.0;
constexpr double kSpeedStep = 5.0;
constexpr int kSpeedStops = 25;  // 10, 15, ..., 130
constexpr int kRoutePreferences = 3;

// In C++ the remainder of a negative number is negative or zero, hence the added count: wrap(-1,
// 7) is (-1 + 7) % 7 = 6, and wrap(7, 7) is 0.
int wrap(int index, int count) { return ((index % count) + count) % count; }

// Kept ascending, since a step moves to the neighbouring entry and the clamp takes the first and
// last as the limits.
constexpr std::uint64_t kBudgetStopsMb[] = {250, 500, 1024, 2048, 5120, 10240, 20480, 51200};
constexpr int kBudgetStops = static_cast<int>(std::size(kBudgetStopsMb));

// The stop nearest to a speed, the lower one on a tie.
int nearest_speed_stop(double kmh) {
  // Written as a negation so that NaN, which fails every comparison, also gives stop 0.
  if (!(kmh > kSpeedLowest)) return 0;
  const double lower = std::floor((kmh - kSpeedLowest) / kSpeedStep);
  // Limited while still a double: casting a huge or infinite value to int would be undefined.
  const int stop = static_cast<int>(std::min(lower, double{kSpeedStops - 1}));
  if (stop == kSpeedStops - 1) return stop;
  // For 52 km/h the stop is floor(42 / 5) = 8, which is 50; below is 2 and above is 3, so 50
  // stays. For 53 above is 2 and 55 is taken; 52.5 is a tie and gives 50.
  const double below = kmh - (kSpeedLowest + kSpeedStep * stop);
  const double above = (kSpeedLowest + kSpeedStep * (stop + 1)) - kmh;
  return above < below ? stop + 1 : stop;
}

std::string on_off(bool on) { return on ? "On" : "Off"; }

std::string speed(double kmh) { return format_fixed(kmh, 0) + " km/h"; }

// A fallback speed's row: its value and its step.
template <double FallbackSpeeds::*Speed>
constexpr OptionRow fallback_row(std::string_view label) {
  // The member is a template argument, so the lambdas capture nothing and one template serves all
  // four speeds.
  return {label, [](const Settings& s) { return speed(s.fallback.*Speed); },
          [](Settings& s, int step) { s.fallback.*Speed = step_fallback_speed(s.fallback.*Speed, step); },
          "fallback", OptionEffect::drive};
}

constexpr OptionRow kRows[] = {
    {"Route", [](const Settings& s) { return std::string(route_preference_label(s.route_preference)); },
     [](Settings& s, int step) {
       // Relies on the preferences being numbered 0 to 2; a new one needs kRoutePreferences
       // raised, or stepping would not reach it.
       s.route_preference =
           static_cast<RoutePreference>(wrap(static_cast<int>(s.route_preference) + step, kRoutePreferences));
     },
     "route_preference", OptionEffect::drive},
    {"Simulated signal wait",
     [](const Settings& s) {
       return s.signal_wait_seconds == 0 ? std::string("Off")
                                         : counted(s.signal_wait_seconds, "second", "seconds");
     },
     [](Settings& s, int step) { s.signal_wait_seconds = step_signal_wait(s.signal_wait_seconds, step); },
     "signal_wait_seconds", OptionEffect::drive},
    {"Live traffic", [](const Settings& s) { return on_off(s.live_traffic); },
     [](Settings& s, int) { s.live_traffic = !s.live_traffic; }, "live_traffic", OptionEffect::drive},
    fallback_row<&FallbackSpeeds::built_up>("Built-up fallback"),
    fallback_row<&FallbackSpeeds::suburban>("Suburban fallback"),
    fallback_row<&FallbackSpeeds::rural>("Rural fallback"),
    fallback_row<&FallbackSpeeds::open_road>("Open-road fallback"),
    {"Map and route source",
     [](const Settings& s) { return std::string(s.google_mode ? "Google Maps" : "OpenStreetMap"); },
     [](Settings& s, int) { s.google_mode = !s.google_mode; }, "google_mode", OptionEffect::map_source},
    {"EV cabin sound", [](const Settings& s) { return on_off(s.ev_audio); },
     [](Settings& s, int) { s.ev_audio = !s.ev_audio; }, "ev_audio", OptionEffect::drive},
    {"EV cabin volume", [](const Settings& s) { return format_uint(s.ev_volume) + " percent"; },
     [](Settings& s, int step) {
       // The sum is an int, so stepping down from 5 gives -5 and then 0 instead of wrapping in
       // eight bits; 95 stepped up gives 100.
       s.ev_volume = static_cast<std::uint8_t>(std::clamp(s.ev_volume + 10 * step, 0, 100));
     },
     "ev_volume", OptionEffect::drive},
    {"Data folder budget", [](const Settings& s) { return data_budget_text(s.data_budget_mb); },
     [](Settings& s, int step) { s.data_budget_mb = step_data_budget(s.data_budget_mb, step); },
     "data_budget_mb", OptionEffect::on_leaving},
};

}  // namespace

std::span<const OptionRow> option_row_table() { return kRows; }

// Gives the first row with the effect, though several may share it: map_source gives 7, drive
// gives 0. With no match it gives the table's size, which is not a valid row.
std::size_t option_row_with(OptionEffect effect) {
  const auto* row = std::find_if(std::begin(kRows), std::end(kRows),
                                 [&](const OptionRow& r) { return r.effect == effect; });
  return static_cast<std::size_t>(row - std::begin(kRows));
}

std::vector<std::string> option_rows(const Settings& settings) {
  std::vector<std::string> out;
  out.reserve(std::size(kRows));
  for (const OptionRow& row : kRows) out.push_back(option_row_text(row, settings));
  return out;
}

std::string option_row_text(const OptionRow& row, const Settings& settings) {
  return std::string(row.label) + ": " + row.value(settings);
}

// 500 gives 500 MB, 2048 gives 2 GB and 1536 gives 1.5 GB.
std::string data_budget_text(std::uint64_t megabytes) {
  if (megabytes < 1024) return format_uint(megabytes) + " MB";
  if (megabytes % 1024 == 0) return format_uint(megabytes / 1024) + " GB";
  return format_fixed(static_cast<double>(megabytes) / 1024.0, 1) + " GB";
}

// From 8 seconds a step of 1 gives 15: (8 + 2) / 5 is stop 2, then stop 3. From 30 it wraps to 0,
// which is Off.
std::uint8_t step_signal_wait(std::uint8_t seconds, int step) {
  // The nearest stop; a wait from 3 to 4 past one is nearer the next.
  const int stop = std::min((seconds + kWaitStep / 2) / kWaitStep, kWaitStops - 1);
  return static_cast<std::uint8_t>(wrap(stop + step, kWaitStops) * kWaitStep);
}

double step_fallback_speed(double kmh, int step) {
  // The result is always a stop from 10 to 130: one step up from 130 gives 10, and one down from
  // 10 gives 130.
  return kSpeedLowest + kSpeedStep * wrap(nearest_speed_stop(kmh) + step, kSpeedStops);
}

std::uint64_t step_data_budget(std::uint64_t megabytes, int step) {
  int nearest = 0;
  for (int i = 1; i < kBudgetStops; ++i) {
    const auto gap = [&](int stop) {
      const std::uint64_t at = kBudgetStopsMb[stop];
      // The smaller is taken from the larger because an unsigned difference below zero would
      // become huge.
      return at > megabytes ? at - megabytes : megabytes - at;
    };
    // Strictly less, so a tie keeps the lower stop: 375 lies 125 from both 250 and 500 and counts
    // as 250.
    if (gap(i) < gap(nearest)) nearest = i;
  }
  // The budget stops at its ends: a wrap from 50 GB to 250 MB would remove maps.
  return kBudgetStopsMb[std::clamp(nearest + step, 0, kBudgetStops - 1)];
}

}  // namespace vl::ui
