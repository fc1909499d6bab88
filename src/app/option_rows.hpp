#pragma once

// The rows of the options list, one per setting, as the settings in force
// make them.

#include <cstddef>
#include <string>
#include <vector>

#include "app/driving_settings.hpp"

namespace vl::ui {

inline constexpr std::size_t kOptionRowCount = 10;

// Route, signal wait, live traffic, the four fallback speeds, map source,
// cabin sound and its volume, in this order.
std::vector<std::string> option_rows(const DrivingSettings& settings);

}  // namespace vl::ui
