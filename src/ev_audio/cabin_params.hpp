#pragma once

#include <cstdint>

namespace vl::audio {

// What the drive publishes every tick for the cabin sound.
struct CabinAudioParams {
  float speed_kmh = 0.0f;
  float acceleration = 0.0f;  // m/s2
  float texture_level = 0.0f;
  float road_roughness = 0.0f;   // 0.08..1
  float volume = 0.0f;           // 0..1
  float wind_speed = 0.0f;       // km/h
  float wind_direction = 0.0f;   // degrees relative to the route bearing
  float traffic_density = 0.0f;  // 0.08..0.95
  float precipitation_mm = 0.0f;
  std::int8_t indicator = 0;  // -1 left, +1 right
  std::uint8_t audible = 0;
};

}  // namespace vl::audio
