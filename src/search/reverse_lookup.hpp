#pragma once

// The address at a position: in Google mode from Google Geocoding (nothing
// kept); in OpenStreetMap mode from the Photon reverse
// geocoder, each answer kept in "reverse_v1_{lat:.5}_{lon:.5}.json" in the
// data folder and served from there from then on.

#include <chrono>
#include <string>

#include "common/json_value.hpp"
#include "common/result.hpp"
#include "data/worker_context.hpp"
#include "map/records.hpp"

namespace vl {

inline constexpr std::chrono::seconds kReverseLookupTimeout{15};
inline constexpr double kAddressReach_m = 40.0;

// Runs on the worker thread; may sleep for pacing.
Result<AddressContext> reverse_lookup(WorkerContext& context, double lat, double lon);

std::string reverse_cache_name(double lat, double lon);

// The shortest decimal text that reads back to `value`, without exponent:
// 47 for 47.0, 0.0001 for 1e-4.
std::string plain_decimal(double value);

// The address of a Photon reverse reply for the queried position.
Result<AddressContext> address_from_photon_reply(const json::Value& reply, double lat, double lon);

}  // namespace vl
