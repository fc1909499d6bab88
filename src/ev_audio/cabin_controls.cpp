/*
 * Limits the drive's parameters and stores them one by one for the audio thread, replacing
 * non-finite values before any range is applied.
 */
#include "ev_audio/cabin_controls.hpp"

#include <algorithm>
#include <cmath>

namespace vl::audio {

namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
// The finite test comes before the limit: std::clamp hands a NaN back unchanged, and an infinite
// speed would otherwise stay infinite.
float at_least_zero(float v) { return std::max(finite_or_zero(v), 0.0f); }
float unit(float v) { return std::clamp(finite_or_zero(v), 0.0f, 1.0f); }

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

void publish_cabin_params(CabinAudioControls& c, const CabinAudioParams& p) {
  c.speed_kmh.store(at_least_zero(p.speed_kmh), kRelaxed);
  c.acceleration.store(finite_or_zero(p.acceleration), kRelaxed);
  c.texture_level.store(finite_or_zero(p.texture_level), kRelaxed);
  c.road_roughness.store(unit(p.road_roughness), kRelaxed);
  c.volume.store(unit(p.volume), kRelaxed);
  c.wind_speed.store(at_least_zero(p.wind_speed), kRelaxed);
  c.wind_direction.store(finite_or_zero(p.wind_direction), kRelaxed);
  c.traffic_density.store(unit(p.traffic_density), kRelaxed);
  c.precipitation_mm.store(at_least_zero(p.precipitation_mm), kRelaxed);
  // Only the sign is kept, so 5 becomes 1 and -3 becomes -1.
  c.indicator.store(p.indicator > 0 ? 1 : (p.indicator < 0 ? -1 : 0), kRelaxed);
  c.audible.store(p.audible, kRelaxed);
}

}  // namespace vl::audio
