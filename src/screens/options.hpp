#pragma once

// The options screen's Increase and Decrease: the step rule of each row, and
// the change itself, which is saved at once.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/driving_settings.hpp"

namespace vl::ui {

struct AppState;

inline constexpr std::size_t kMapSourceRow = 7;
inline constexpr std::size_t kDataBudgetRow = 10;

inline constexpr std::string_view kWaitBeforeMapSource =
    "Wait for the current request before changing map sources.";

// One step (+1 or -1) along Off, 5, 10, ..., 30 seconds, wrapping at both ends.
// A wait off those steps first moves to the nearest of them.
std::uint8_t step_signal_wait(std::uint8_t seconds, int step);

// One step of 5 km/h along 10, 15, ..., 130, wrapping at both ends. A speed
// off those steps first moves to the nearest of them, the lower on a tie, so
// a step never leaves the range that start-up accepts.
double step_fallback_speed(double kmh, int step);

// One step along 250 MB, 500 MB, 1, 2, 5, 10, 20 and 50 GB, wrapping at both
// ends; a budget off those steps first moves to the nearest of them.
std::uint64_t step_data_budget(std::uint64_t megabytes, int step);

// After a change of the map source: the position stays, and the map becomes
// an empty Google placeholder or the demo until the neighbourhood asked for
// there arrives.
void switch_map_source(AppState& state);

// The change of every row but the map source (which needs the Google key and
// replaces the map): rows 0 to 6, 8, 9 and 10. Other rows are left alone.
void step_option_row(DrivingSettings& settings, std::size_t row, int step);

// Left and Right (or Enter) on the options list: the selected option one step
// on. A new data budget is checked at once, away from the keys.
void change_option(AppState& state, int delta);

}  // namespace vl::ui
