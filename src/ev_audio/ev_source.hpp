#pragma once

// The synthesized electric-car cabin: an endless 44,100 Hz stereo source
// that the audio thread pulls one sample at a time (left, then right). Each
// frame mixes motor whine, road noise, wind, cabin hiss and drone, passing
// cars, the indicator, the recorded ambience and short cabin reflections,
// following the published controls.
//
// next_sample runs on one thread only, takes no lock and allocates nothing;
// the object is made once per drive and never grows.

#include <array>
#include <cstdint>
#include <memory>

#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/dsp.hpp"
#include "ev_audio/road_surface.hpp"

namespace vl::audio {

inline constexpr int kCabinChannels = 2;
inline constexpr int kCabinFrameRate = 44100;

// The named sounds of the last frame, before mixing (for tests and tools).
struct CabinFrame {
  float whine = 0, regen = 0, motor = 0;
  RoadSignals road;
  float wind_a = 0, wind_left = 0, wind_right = 0;
  float car_sample = 0, car_left = 0, car_right = 0;
  float ind_sound = 0;
  float tex_left = 0, tex_right = 0;
  float cabin_left = 0, cabin_right = 0;
};

class EvSource {
 public:
  explicit EvSource(std::shared_ptr<const CabinAudioControls> controls);
  EvSource(const EvSource&) = delete;
  EvSource& operator=(const EvSource&) = delete;

  // The left sample of a new frame, or the right sample of the current one.
  float next_sample();

  const CabinFrame& last_frame() const { return frame_; }
  double distance_m() const { return distance_; }
  std::uint64_t frames() const { return frame_counter_; }
  const PassingCar& passing_car() const { return car_; }
  float car_azimuth() const { return voices_.car.azimuth(); }

 private:
  void compute_frame();

  std::shared_ptr<const CabinAudioControls> controls_;

  // Smoothed controls.
  float speed_ = 0, acceleration_ = 0, wind_speed_ = 0, wind_direction_ = 0, texture_ = 1.0f,
        roughness_ = 0.2f, volume_ = 0, traffic_density_ = 0, precipitation_ = 0, audible_ = 0;

  // Motor.
  std::int8_t drive_state_ = 0;
  float state_timer_ = 1.5f;
  float phase24_ = 0, phase8_ = 0, phase12_ = 0;

  double distance_ = 0;

  Xorshift32 wind_noise_{937'302'673u};
  Xorshift32 traffic_noise_{2'708'704'529u};
  Xorshift32 tick_noise_{449'954'928u};
  Xorshift32 clunk_noise_{1'813'593'639u};
  Xorshift32 hiss_a_noise_{1'833'636'103u};
  Xorshift32 hiss_b_noise_{1'042'389'178u};
  Xorshift32 grain_noise_{3'267'946'378u};

  float gust_slow_ = 0, gust_fast_ = 0;

  PassingCar car_;
  float car_noise_ = 0;
  float traffic_timer_ = 1.0f;

  // Indicator.
  std::int8_t last_indicator_ = 0;
  bool clunk_on_ = false;
  int tick_phase_ = 0;
  bool first_tick_pending_ = false;
  float indicator_timer_ = 0;
  float since_clunk_ = 1.0f;
  float since_tick_ = 1.0f;

  std::array<GrainPlayer, 2> grains_{GrainPlayer{1'670'914, 0, 526'741, 0.98807311f},
                                     GrainPlayer{172'805, 220'500, 398'818, 0.98851842f}};

  float drone_phase_ = 0;
  // Repeated while cruising: the air speed, the texture's speed power, the
  // wind direction's cosine and sine, and the clunk's decay once it has ended.
  LastResult air_speed_, texture_power_, wind_cos_, wind_sin_, clunk_decay_;

  struct Voices {
    HrirVoice car, kernel_a, kernel_b, rear, left, right, front_left, front_right;
  } voices_;

  static constexpr int kDelayLength = 4096;
  std::array<std::array<float, kDelayLength>, 4> delay_{};
  int delay_write_ = 0;

  struct Filters {
    Biquad car1 = low_pass(650.0f), car2 = low_pass(380.0f);
    Biquad hiss_a = band_pass(680.0f, 0.75f), hiss_b = band_pass(590.0f, 0.8f);
    Biquad wind_low = band_pass(55.0f, 1.4f), wind_mid = band_pass(118.0f, 1.2f);
    Biquad front_left_tap = low_pass(1600.0f), front_right_tap = low_pass(1500.0f);
    Biquad kernel_a_tap = low_pass(1300.0f), kernel_b_tap = low_pass(1900.0f);
    Biquad rear_tap = low_pass(900.0f), left_tap = low_pass(2600.0f), right_tap = low_pass(2600.0f);
    Biquad tick = band_pass(1100.0f, 0.8f), clunk = low_pass(720.0f);
    Biquad drone_wobble = low_pass(105.0f), rumble = low_pass(230.0f);
    RoadState road;
    Biquad wind_hiss1 = low_pass(650.0f), wind_hiss2 = low_pass(420.0f);
    Biquad whine = low_pass(1200.0f);
  } filters_;

  std::uint64_t frame_counter_ = 0;
  float frame_left_ = 0;
  float right_out_ = 0;
  bool right_pending_ = false;

  CabinFrame frame_;
};

}  // namespace vl::audio
