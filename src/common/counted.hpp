#pragma once

// A count or a measure with its noun, singular for one.

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// A number as written, then its noun: `one` when it reads 1 (or -1), `many`
// otherwise: "1 metre", "0 metres", "1.5 metres".
std::string counted(std::string_view number, std::string_view one, std::string_view many);
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// A speed to the whole kilometre per hour: "1 kilometre per hour", "12
// kilometres per hour".
std::string speed_words(double kmh);

}  // namespace vl
