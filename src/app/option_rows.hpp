#pragma once

// The rows of the options list: one table gives each row's words, its step
// and the setting it changes, so a row is moved or added there alone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.hpp"

namespace vl::ui {

// What a change of a row does besides its save.
enum class OptionEffect : std::uint8_t {
  drive,       // a drive under way takes it at once
  map_source,  // only with the Google key and no request running; replaces the map
  on_leaving,  // comes into force when the options are left (the data budget)
};

struct OptionRow {
  std::string_view label;                 // "Route", shown before ": " and the value
  std::string (*value)(const Settings&);  // "Fastest"
  void (*step)(Settings&, int step);      // +1 for Right and Enter, -1 for Left
  std::string_view key;                   // the settings field it changes, as the file names it
  OptionEffect effect;
};

// Route, signal wait, live traffic, the four fallback speeds, map source,
// cabin sound and its volume, the data folder's budget, in this order.
std::span<const OptionRow> option_row_table();

// The first row with that effect: the map source's, the data budget's.
std::size_t option_row_with(OptionEffect effect);

// Each row as the list shows it: "Route: Fastest".
std::vector<std::string> option_rows(const Settings& settings);
std::string option_row_text(const OptionRow& row, const Settings& settings);

// "250 MB", "1 GB", "1.5 GB": a budget in MB as the options say it.
std::string data_budget_text(std::uint64_t megabytes);

// One step (+1 or -1) along Off, 5, 10, ..., 30 seconds, wrapping at both ends.
// A wait off those steps first moves to the nearest of them.
std::uint8_t step_signal_wait(std::uint8_t seconds, int step);

// One step of 5 km/h along 10, 15, ..., 130, wrapping at both ends. A speed
// off those steps first moves to the nearest of them, the lower on a tie, so
// a step never leaves the range that start-up accepts.
double step_fallback_speed(double kmh, int step);

// One step along 250 MB, 500 MB, 1, 2, 5, 10, 20 and 50 GB, stopping at both
// ends; a budget off those steps first moves to the nearest of them.
std::uint64_t step_data_budget(std::uint64_t megabytes, int step);

}  // namespace vl::ui
