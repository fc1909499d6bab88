#pragma once

// The record of the weather where the user is, held by the application state.

#include <optional>

#include "app/check_stamp.hpp"
#include "services/weather.hpp"

namespace vl::ui {

struct WeatherFeature {
  std::optional<WeatherReport> report;
  // `report` answered `last_check`: only then may Y repeat it.
  bool answers_check = false;
  bool pending = false;
  CheckStamp last_check;
};

}  // namespace vl::ui
