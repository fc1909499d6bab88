#pragma once

// The rows of the options list, one per setting, as the settings in force
// make them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/driving_settings.hpp"

namespace vl::ui {

inline constexpr std::size_t kOptionRowCount = 11;

// Route, signal wait, live traffic, the four fallback speeds, map source,
// cabin sound and its volume, the data folder's budget, in this order.
std::vector<std::string> option_rows(const DrivingSettings& settings);

// "250 MB", "1 GB", "1.5 GB": a budget in MB as the options say it.
std::string data_budget_text(std::uint64_t megabytes);

}  // namespace vl::ui
