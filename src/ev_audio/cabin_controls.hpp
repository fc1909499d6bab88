#pragma once

// The cabin sound's controls: the user-interface thread publishes the drive's
// parameters into eleven independent atomic cells and the audio thread reads
// them once per frame. No lock, no allocation, no ordering between cells: the
// source smooths every value but the indicator over many frames.

#include <atomic>
#include <cstdint>

#include "ev_audio/cabin_params.hpp"

namespace vl::audio {

struct CabinAudioControls {
  std::atomic<float> speed_kmh{0.0f};
  std::atomic<float> acceleration{0.0f};
  std::atomic<float> texture_level{0.0f};
  std::atomic<float> road_roughness{0.0f};
  std::atomic<float> volume{0.0f};
  std::atomic<float> wind_speed{0.0f};
  std::atomic<float> wind_direction{0.0f};
  std::atomic<float> traffic_density{0.0f};
  std::atomic<float> precipitation_mm{0.0f};
  std::atomic<std::int32_t> indicator{0};
  std::atomic<std::uint32_t> audible{0};
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::int32_t>::is_always_lock_free &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Writes the parameters cell by cell: speed, wind speed and precipitation at
// least 0; roughness, volume and traffic density within 0..1; acceleration,
// texture and wind direction as they come; the indicator's sign; audible
// widened. A NaN or infinite value is taken as 0 first, so one bad reading
// cannot poison the source's smoothing for the rest of the drive.
void publish_cabin_params(CabinAudioControls& controls, const CabinAudioParams& params);

}  // namespace vl::audio
