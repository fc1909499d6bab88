#pragma once

// The virtual road surface under the two wheel tracks: a pure function of
// the distance travelled and a per-track seed, built from hashed lattice
// noise, so the same stretch of road sounds the same every time and nothing
// grows with the length of the drive.

#include <cstdint>

#include "ev_audio/dsp.hpp"

namespace vl::audio {

inline constexpr std::uint32_t kTrackASeed = 278'414'255u;    // left wheels
inline constexpr std::uint32_t kTrackBSeed = 2'048'077'201u;  // right wheels

// Smoothstep interpolation between hashed values at whole cells; -1..1.
float lattice_noise(double x, std::uint32_t key);
// Undulations: four octaves from 3.2 m down to 5.5 cm.
float road_profile_noise(double distance_m, std::uint32_t seed);
// Sparse bumps and dips in 7 m cells, more and higher on rougher roads.
float road_bump_noise(double distance_m, std::uint32_t seed, float roughness);
// Fine texture: five octaves from 11 cm down to 1.7 cm.
float road_fine_noise(std::uint32_t seed, double distance_m);

// The road part of the source: its eight filters and what the per-frame
// path remembers of the cells under the wheels. The surface stays a pure
// function of the distance: the memory only spares rehashing a cell a wheel
// is still on, and the frame gives the same bits as the functions above.
class RoadState {
 public:
  RoadState();

  Biquad a1 = band_pass(42.0f, 2.1f), a2 = band_pass(83.0f, 2.4f), a3 = band_pass(152.0f, 2.0f);
  Biquad b1 = band_pass(39.0f, 2.0f), b2 = band_pass(91.0f, 2.2f), b3 = band_pass(164.0f, 1.8f);
  Biquad fine_a = low_pass(1500.0f), fine_b = low_pass(1400.0f);
  LastResult speed_power;  // the speed factor's power of v / 12

  // Every lattice of one frame: 4 wheel positions x (2 shared + 2 x 2 track
  // octaves), 2 x 2 fine positions x 5 octaves and 3 loudness lattices.
  static constexpr int kSites = 48;  // 47 and one spare to make pairs
  static constexpr int kWheelPositions = 4;

  struct Bump {
    double centre = 0, width = 0;
    bool up = false;
    float presence[2] = {};  // per track, 0..1; a bump when at most the probability
  };
  struct BumpCells {
    std::int64_t first = 0;  // the cell before the wheel's
    bool valid = false;
    Bump cells[3];
  };

 private:
  friend struct RoadFrame;
  alignas(16) double wavelength_[kSites];
  alignas(16) float weight_[kSites];
  alignas(16) std::int32_t cell_[kSites];  // the cell each lattice last looked up
  alignas(16) float v0_[kSites];
  alignas(16) float v1_[kSites];
  std::uint32_t key_[kSites];
  BumpCells bumps_[kWheelPositions];
};

struct RoadSignals {
  float left = 0, right = 0, mid = 0;
  // The wheel inputs and the filtered body sound of each track.
  float input_a = 0, input_b = 0, body_a = 0, body_b = 0;
};

// One frame of road sound at distance d for a car at v m/s, from the smoothed
// roughness, texture and precipitation. Steps every road filter once.
RoadSignals road_signals(RoadState& state, double d, float v, float roughness, float texture,
                         float precipitation_mm);

// The same frame from the plain functions above alone, without the memory:
// what road_signals gives, bit for bit (for tests).
RoadSignals road_signals_reference(RoadState& state, double d, float v, float roughness, float texture,
                                   float precipitation_mm);

}  // namespace vl::audio
