/*
 * Synthesises the cabin sound as interleaved stereo samples, one frame for every two calls of
 * next_sample. Each frame smooths the published controls, derives motor, road, wind, traffic,
 * indicator, ambience and hiss layers from them, mixes these dry, adds reflections read from delay
 * lines and limits the result. Filters, phases, timers and noise generators carry over from frame
 * to frame, so frames must be computed in sequence by one caller at a time. Several layers draw
 * from the same noise generator, so moving a draw changes the sound of the others.
 */
#include "ev_audio/ev_source.hpp"

#include <algorithm>
#include <cmath>

#include "common/portable_math.hpp"

namespace vl::audio {

namespace {

constexpr float kTwoPi = 2.0f * kPi;
constexpr auto kRelaxed = std::memory_order_relaxed;

// One-pole smoothing over n frames.
void smooth(float& s, float target, float n) { s = s + (target - s) / n; }

// The fractional part, phase - floor(phase); phases grow by less than a
// cycle a frame, so the floor is nearly always 0 or 1.
float frac(float phase) {
  // The two quick cases give what the floor would, so 1.2 becomes 0.2 either way; exactly 0 and
  // everything else take the last line.
  if (phase > 0.0f && phase < 1.0f) return phase;
  if (phase >= 1.0f && phase < 2.0f) return phase - 1.0f;
  return phase - std::floor(phase);
}

// The last line of defence for the device: never more than full scale, and a
// sample that is not a number becomes silence.
float full_scale(float x) {
  // Infinities are caught by the two comparisons. A NaN fails both and is found by x == x, so this
  // relies on a build that honours NaN.
  if (x > 1.0f) return 1.0f;
  if (x < -1.0f) return -1.0f;
  return x == x ? x : 0.0f;
}

// Vehicle: 1,520 kg, drag 0.398125 v^2 N, rolling resistance 149.112 N,
// wheel radius 0.316 m (circumference 1.9854867 m), reduction 8.1938,
// 80 kW and at most 254 N m.
constexpr float kMass = 1520.0f, kDrag = 0.398125f, kRolling = 149.112f, kWheelRadius = 0.316f;
constexpr float kWheelCircumference = 1.9854867f, kReduction = 8.1938f;

constexpr int kTextureLast = static_cast<int>(kTextureFrames) - 1;

}  // namespace

// The car voice is re-aimed while a car passes; the other six keep these kernels. Building them
// also converts the response table, so the lookup in compute_frame finds it ready. `controls` must
// not be null, as each frame reads through it.
EvSource::EvSource(std::shared_ptr<const CabinAudioControls> controls) : controls_(std::move(controls)) {
  voices_.car = HrirVoice(hrir_for_azimuth(-30.0f), -30.0f);
  voices_.kernel_a = HrirVoice(cabin_kernel(0), 0.0f);
  voices_.kernel_b = HrirVoice(cabin_kernel(1), 0.0f);
  voices_.rear = HrirVoice(hrir_for_azimuth(160.0f), 160.0f);
  voices_.left = HrirVoice(hrir_for_azimuth(-95.0f), -95.0f);
  voices_.right = HrirVoice(hrir_for_azimuth(95.0f), 95.0f);
  voices_.front_left = HrirVoice(hrir_for_azimuth(-35.0f), -35.0f);
  voices_.front_right = HrirVoice(hrir_for_azimuth(35.0f), 35.0f);
}

// Left and right alternate: compute_frame leaves the right sample pending, and the next call hands
// it out without advancing any state.
float EvSource::next_sample() {
  if (right_pending_) {
    right_pending_ = false;
    return right_out_;
  }
  compute_frame();
  return frame_left_;
}

void EvSource::compute_frame() {
  const CabinAudioControls& c = *controls_;
  Filters& f = filters_;
  CabinFrame& out = frame_;

  // Smoothing.
  smooth(speed_, c.speed_kmh.load(kRelaxed), 3528.0f);
  // The divisor is the time constant in frames: 3528 is 0.08 s, 5292 is 0.12 s, 66150 is 1.5 s and
  // 88200 is 2 s.
  smooth(acceleration_, c.acceleration.load(kRelaxed), 5292.0f);
  smooth(wind_speed_, c.wind_speed.load(kRelaxed), 66150.0f);
  smooth(wind_direction_, c.wind_direction.load(kRelaxed), 66150.0f);
  // The target is never below 0.5, so a published level of 0 still leaves some ambience once the
  // car moves.
  smooth(texture_, std::max(c.texture_level.load(kRelaxed), 0.5f), 22050.0f);
  smooth(roughness_, c.road_roughness.load(kRelaxed), 44100.0f);
  smooth(volume_, c.volume.load(kRelaxed), 3528.0f);
  smooth(traffic_density_, c.traffic_density.load(kRelaxed), 88200.0f);
  smooth(precipitation_, c.precipitation_mm.load(kRelaxed), 88200.0f);
  const auto indicator = static_cast<std::int8_t>(c.indicator.load(kRelaxed));
  smooth(audible_, static_cast<float>(c.audible.load(kRelaxed)), 3528.0f);

  // Drive state: accelerating, cruising or braking.
  const std::int8_t state = acceleration_ > 0.35f ? 1 : (acceleration_ < -0.35f ? -1 : 0);
  // Restarts on entering accelerating or braking, not on falling back to cruising, so the motor's
  // fade runs on. The comparison needs the previous frame's state and so precedes its update.
  if (state != 0 && state != drive_state_) state_timer_ = 0.0f;
  drive_state_ = state;
  state_timer_ = std::min(state_timer_ + kFrameSeconds, 1.5f);

  // Motor.
  const float v = std::max(speed_, 0.0f) / 3.6f;
  // Force at the wheel, brought to the motor shaft. Steady at 100 km/h it is 307 N of drag plus
  // 149 N of rolling, about 17.6 N m.
  const float torque = (kMass * acceleration_ + kDrag * (v * v) + kRolling) * kWheelRadius / kReduction;
  const float motor_rps = v / kWheelCircumference * kReduction;
  // The inner max avoids a division by zero at standstill. The 254 N m limit holds up to about 44
  // km/h, where 80 kW takes over; at 100 km/h some 111 N m remain, so the steady 17.6 gives r of
  // about 0.16.
  const float torque_max = std::min(80000.0f / std::max(kTwoPi * motor_rps, 1.0f), 254.0f);
  // Phases count cycles and wrap each frame, which keeps their precision however long the drive
  // lasts.
  phase24_ = frac(phase24_ + 24.0f * motor_rps / kSampleRate);
  phase8_ = frac(phase8_ + 8.0f * motor_rps / kSampleRate);
  phase12_ = frac(phase12_ + 12.0f * motor_rps / kSampleRate);
  const float r = std::clamp(torque / torque_max, -1.0f, 1.0f);
  const float u = 1.0f - std::min(1.0f, std::max(0.0f, speed_ / 50.0f));
  const float g = 1.0f / (1.0f + (v / 18.0f) * (v / 18.0f));
  // v / (0.6 + v) silences the whine at standstill, the square root lifts light loads, and 0.007
  // keeps a trace when the torque is zero. g halves the whole at 18 m/s.
  const float amplitude =
      v / (0.6f + v) * ((0.044f * (u * u) + 0.021f) * std::sqrt(std::fabs(r)) + 0.007f) * g;
  const float sin12 = pmath::sinf(kTwoPi * phase12_);
  out.whine = f.whine.step(amplitude * (0.8f * pmath::sinf(kTwoPi * phase8_) + 0.3f * sin12 +
                                        0.12f * pmath::sinf(kTwoPi * phase24_)));
  // r is negative here, so the factor comes out positive; light braking above -0.1 adds nothing.
  out.regen = r < -0.1f ? -0.006f * r * sin12 * g : 0.0f;

  // Distance, then the road under it.
  distance_ = distance_ + static_cast<double>(v) / 44100.0;
  // Needs the distance already advanced for this frame. That is kept in double: at 28 m/s a frame
  // adds about 0.0006 m, finer than a float can step at 10 km.
  out.road = road_signals(f.road, distance_, v, roughness_, texture_, precipitation_);

  // Wind.
  const float theta = wind_direction_ * kPi / 180.0f;
  const float w = wind_speed_ / 3.6f;
  // Wind at angle 0 adds to the car's own speed: 20 m/s with 10 m/s of wind gives 30, and 10 at
  // 180 degrees. A following wind faster than the car counts as 0 along the road, not as negative.
  const float along =
      std::max(v + w * wind_cos_(theta, 0.0f, [](float t, float) { return pmath::cosf(t); }), 0.0f);
  const float side = w * wind_sin_(theta, 0.0f, [](float t, float) { return pmath::sinf(t); });
  const float air = air_speed_(along, side, [](float x, float y) {
    // Exact squares and one rounding of their sum, unlike the C library's hypot.
    return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
  });
  const float n1 = wind_noise_.white();
  // Two slow followers of the same noise, with time constants of about 0.4 s and 35 ms, make long
  // swells with quicker flutter on top.
  gust_slow_ = gust_slow_ + 0.000055f * (n1 - gust_slow_);
  gust_fast_ = gust_fast_ + 0.00065f * (n1 - gust_fast_);
  const float gust = std::clamp(1.0f + 7.0f * gust_slow_ + 1.8f * gust_fast_, 0.55f, 1.8f);
  const float balance = std::clamp(1.0f - side / 20.0f, 0.6f, 1.4f);
  const float pan = std::clamp(side / 20.0f, -1.0f, 1.0f);
  const float low = 2.2f * f.wind_low.step(n1) + 0.8f * f.wind_mid.step(n1);
  const float hiss = f.wind_hiss2.step(f.wind_hiss1.step(n1));
  // Grows with the square of the air speed and reaches 1 at about 25 m/s. The cap of 2.5, met near
  // 39.5 m/s, applies before the gust, so a gust can still lift it to 4.5.
  const float level = std::min(0.6125f * (air * air) / 383.0f, 2.5f) * gust;
  out.wind_a = level * (0.014f * low + 0.006f * hiss) + balance * level * (0.024f * low + 0.012f * hiss) +
               0.04f * level * std::min(1.0f, std::fabs(side) / 20.0f) * low;
  // `side` shifts the level by at most 0.035 between the ears; a positive one makes the right
  // louder.
  out.wind_left = (0.75f - 0.035f * pan) * out.wind_a;
  out.wind_right = (0.75f + 0.035f * pan) * out.wind_a;

  // Passing cars. The hum's filters run every frame, with or without a car.
  out.car_sample = 0.0f;
  // Thin traffic stops the countdown to the next car, but a car already passing is finished below.
  if (traffic_density_ > 0.02f) {
    traffic_timer_ -= kFrameSeconds;
    if (!car_.active && traffic_timer_ <= 0.0f) {
      car_.side = traffic_noise_.uniform() > 0.5f ? 1.0f : -1.0f;
      // Faster driving shortens the pass: 20 m/s gives 0.95 s.
      car_.duration = std::clamp(1.65f - 0.035f * v, 0.75f, 1.45f);
      car_.gain = 0.55f + 0.45f * traffic_noise_.uniform();
      car_.tone_phase = 0.0f;
      car_.elapsed = 0.0f;
      car_.active = true;
      // At density 0.5 the mean gap is 60 / 15 = 4 s, spread over 2.8 to 5.2 s. Even at density 1
      // the shortest gap, about 1.56 s, outlasts the longest pass of 1.45 s.
      traffic_timer_ = 60.0f / (3.0f + 24.0f * traffic_density_) * (0.7f + 0.6f * traffic_noise_.uniform());
    }
  }
  float progress = 0.0f;
  if (car_.active) {
    car_.elapsed += kFrameSeconds;
    progress = std::min(car_.elapsed / car_.duration, 1.0f);
    // The direction sweeps from 25 to 165 degrees on the car's side. It is checked every 256
    // frames and changed only after 2.5 degrees, as a new kernel costs an interpolation over all
    // taps. The jump to a new car's start falls where the envelope is still near 0.008.
    if (frame_counter_ % 256 == 0) {
      const float target = car_.side * (25.0f + 140.0f * progress);
      if (std::fabs(target - voices_.car.azimuth()) >= 2.5f)
        voices_.car.set_kernel(hrir_for_azimuth(target), target);
    }
  }
  car_noise_ = car_noise_ + 0.16f * (traffic_noise_.white() - car_noise_);
  float envelope = 0.0f;
  if (car_.active) {
    const float e = (progress - 0.5f) / 0.16f;
    // A bell curve over the pass, at 1 halfway through and about 0.008 at both ends.
    envelope = pmath::expf(-0.5f * (e * e));
    // The tone slides from 106 Hz down to 76 Hz as the car goes by.
    car_.tone_phase = frac(car_.tone_phase + (76.0f + 30.0f * (1.0f - progress)) / kSampleRate);
  }
  // Without a car the tone stands at phase 0.
  const float tone = car_.tone_phase == 0.0f ? 0.0f : pmath::sinf(kTwoPi * car_.tone_phase);
  const float hum = f.car2.step(f.car1.step(0.7f * car_noise_ + 0.07f * tone));
  if (car_.active) {
    out.car_sample = envelope * hum * car_.gain * 0.13f;
    // Cleared only after the sample is made, so the last frame of the pass still sounds.
    if (progress >= 1.0f) car_.active = false;
  }

  // Indicator: the stalk's clunk and the relay's ticks.
  if (indicator != last_indicator_) {
    last_indicator_ = indicator;
    // One second since the last tick makes its decay negligible, so a change of indicator cuts off
    // the old tick, while the clunk starts afresh for switching on, off or over.
    since_tick_ = 1.0f;
    tick_phase_ = 0;
    first_tick_pending_ = true;
    since_clunk_ = 0.0f;
    indicator_timer_ = 0.0f;
    clunk_on_ = indicator != 0;
  }
  if (indicator != 0) {
    indicator_timer_ += kFrameSeconds;
    // The first tick comes after 0.12 s and sets the phase to 1; the next follows 0.23 s later,
    // then one after 0.45 s, a cycle of 0.68 s.
    const float threshold = first_tick_pending_ ? 0.12f : (tick_phase_ == 0 ? 0.45f : 0.23f);
    if (indicator_timer_ >= threshold) {
      indicator_timer_ = 0.0f;
      since_tick_ = 0.0f;
      tick_phase_ ^= 1;
      first_tick_pending_ = false;
    }
  }
  // The filter and its noise run on every frame; the decay alone shapes the tick. The time is
  // advanced afterwards, so a tick starts at full strength.
  const float tick = (tick_phase_ == 0 ? 0.15f : 0.11f) * pmath::expf(-115.0f * since_tick_) *
                     f.tick.step(tick_noise_.white());
  since_tick_ = std::min(since_tick_ + kFrameSeconds, 1.0f);
  const float clunk =
      (clunk_on_ ? 0.44f : 0.37f) *
      clunk_decay_(since_clunk_, 0.0f, [](float t, float) { return pmath::expf(-85.0f * t); }) *
      f.clunk.step(clunk_noise_.white());
  // Stopping at 1 s gives the decay the same argument from then on, so its stored result can be
  // reused.
  since_clunk_ = std::min(since_clunk_ + kFrameSeconds, 1.0f);
  out.ind_sound = clunk + tick;

  // Texture: two crossfading grains of the recorded ambience.
  float grain_left[2], grain_right[2], window[2];
  for (int i = 0; i < 2; ++i) {
    GrainPlayer& gp = grains_[i];
    // A grain of length 0 is renewed here before the window divides by its length.
    if (gp.position >= gp.length) {
      gp.start = static_cast<std::uint64_t>(std::floor(2982924.0f * grain_noise_.uniform()));
      gp.rate = 0.98f + 0.04f * grain_noise_.uniform();
      // Lasts 8 to 12 s. The latest start, 2,982,924, plus 529,200 frames at the top rate of 1.02
      // ends near 3,522,708, inside the recording's 3,528,000.
      gp.length =
          static_cast<std::uint32_t>(std::floor((8.0f + 4.0f * grain_noise_.uniform()) * kSampleRate));
      gp.position = 0;
    }
    const float pos = static_cast<float>(gp.start) + gp.rate * static_cast<float>(gp.position);
    // pos is never negative, so truncation is its floor.
    const int whole = static_cast<int>(pos);
    const float t = pos - static_cast<float>(whole);
    const int i0 = std::min(whole, kTextureLast);
    const int i1 = std::min(i0 + 1, kTextureLast);
    grain_left[i] = (1.0f - t) * texture_sample(i0, 0) + t * texture_sample(i1, 0);
    grain_right[i] = (1.0f - t) * texture_sample(i0, 1) + t * texture_sample(i1, 1);
    // The window is 0 where a grain begins and almost 0 where it ends, which hides the jump to a
    // new start.
    window[i] =
        0.5f - 0.5f * pmath::cosf(kTwoPi * static_cast<float>(gp.position) / static_cast<float>(gp.length));
    gp.position += 1;
  }
  // Dividing by the windows' sum evens out the crossfade. The floor of 0.2 lets the sound dip when
  // both windows are near 0, where the division would otherwise blow up.
  const float weight = std::max(window[0] + window[1], 0.2f);
  // Silent at standstill and full from 14 m/s, about 50 km/h; half that speed gives about 0.57.
  const float texture_gain =
      texture_power_(std::min(1.0f, v / 14.0f), 0.8f, [](float x, float e) { return pmath::powf(x, e); }) *
      std::min(texture_, 1.5f);
  out.tex_left = (grain_left[0] * window[0] + grain_left[1] * window[1]) / weight * texture_gain;
  out.tex_right = (grain_right[0] * window[0] + grain_right[1] * window[1]) / weight * texture_gain;

  // Motor mix: in at 1.2 on entering accelerating or braking, out over 1.5 s.
  const float low_speed = std::clamp(1.0f - speed_ / 60.0f, 0.0f, 1.0f);
  const float pull = std::clamp(acceleration_ / 1.5f, 0.0f, 1.0f);
  // Falls to 0 once the state timer reaches 1.5 s, so steady driving has no motor sound in the
  // mix.
  const float onset = 1.2f * std::clamp(1.0f - state_timer_ / 1.5f, 0.0f, 1.0f);
  out.motor = 0.96f * onset * (1.6f + 5.0f * pull * (low_speed * low_speed)) * (out.whine + out.regen);

  // Cabin hiss, drone and distant rumble.
  const float na = hiss_a_noise_.white();
  const float nb = hiss_b_noise_.white();
  // The same two noise draws wobble the pitch and feed the left and right hiss below. The drone's
  // second partial runs at twice the phase and so meets itself at the wrap.
  drone_phase_ = frac(drone_phase_ + (92.0f + 35.0f * f.drone_wobble.step((na + nb) / 2.0f)) / kSampleRate);
  const float drone =
      0.00045f * pmath::sinf(kTwoPi * drone_phase_) + 0.00015f * pmath::sinf(2.0f * kTwoPi * drone_phase_);
  const float rumble = 0.006f * (0.4f + 0.6f * traffic_density_) * f.rumble.step(traffic_noise_.white());
  const float hiss_a = 0.023f * f.hiss_a.step(na);
  const float hiss_b = 0.023f * f.hiss_b.step(nb);
  out.cabin_left = 0.55f * hiss_a + 0.7f * drone + rumble;
  out.cabin_right = 0.55f * hiss_b + 0.7f * drone + rumble;

  // The passing car, placed binaurally.
  const HrirVoice::Out car = voices_.car.step(out.car_sample);
  out.car_left = car.left;
  out.car_right = car.right;

  // Dry mix.
  const RoadSignals& road = out.road;
  const float dry_left =
      0.72f * out.tex_left + 0.68f * (out.car_left + out.wind_left + 0.17f * road.left + 0.75f * road.mid +
                                      out.motor + out.cabin_left + 0.32f * out.ind_sound);
  const float dry_right = 0.72f * out.tex_right +
                          0.68f * (out.car_right + out.wind_right + 0.17f * road.right + 0.75f * road.mid +
                                   out.motor + out.cabin_right + 0.32f * out.ind_sound);
  // This sum feeds the reflections, not the output, so its weights differ from the dry mix.
  const float mono = 0.5f * (out.tex_left + out.tex_right) + 0.85f * out.ind_sound + 0.3f * out.car_sample +
                     0.4f * out.wind_a + road.mid;
  const float hiss_feed = drone + 0.5f * (hiss_a + hiss_b);

  // Reflections: seven voices fed from the delay lines, two cross echoes.
  auto ago = [this](int line, int frames) {
    // The mask wraps the index only if kDelayLength is a power of two, and the length must exceed
    // the longest delay, 1277 frames. Reads come before this frame's writes, so `frames` counts
    // back from the current frame.
    return delay_[line][(delay_write_ - frames) & (kDelayLength - 1)];
  };
  const HrirVoice::Out ka = voices_.kernel_a.step(0.14f * f.kernel_a_tap.step(ago(2, 130)));
  const HrirVoice::Out kb = voices_.kernel_b.step(0.11f * f.kernel_b_tap.step(ago(2, 210)));
  const HrirVoice::Out rear = voices_.rear.step(0.075f * f.rear_tap.step(ago(2, 410)));
  const HrirVoice::Out left = voices_.left.step(0.06f * f.left_tap.step(ago(2, 165)));
  const HrirVoice::Out right = voices_.right.step(0.06f * f.right_tap.step(ago(2, 185)));
  const HrirVoice::Out front_left = voices_.front_left.step(0.16f * f.front_left_tap.step(ago(3, 78)));
  const HrirVoice::Out front_right = voices_.front_right.step(0.16f * f.front_right_tap.step(ago(3, 112)));
  // Each ear takes its own side after about 21 ms and the other side after 27 to 29 ms. The lines
  // hold the dry mix, so echoes never feed back into themselves.
  const float echo_left = 0.025f * ago(0, 907) + 0.018f * ago(1, 1211);
  const float echo_right = 0.025f * ago(1, 941) + 0.018f * ago(0, 1277);
  delay_[0][delay_write_] = dry_left;
  delay_[1][delay_write_] = dry_right;
  delay_[2][delay_write_] = mono;
  delay_[3][delay_write_] = hiss_feed;
  delay_write_ = (delay_write_ + 1) & (kDelayLength - 1);
  ++frame_counter_;
  const float mix_left = dry_left + ka.left + kb.left + rear.left + left.left + right.left + front_left.left +
                         front_right.left + echo_left;
  const float mix_right = dry_right + ka.right + kb.right + rear.right + left.right + right.right +
                          front_left.right + front_right.right + echo_right;

  // Output.
  frame_left_ = full_scale(pmath::tanhf(mix_left * audible_ * volume_));
  // tanh bends loud peaks smoothly towards full scale; the right sample waits here for the next
  // call of next_sample.
  right_out_ = full_scale(pmath::tanhf(mix_right * audible_ * volume_));
  right_pending_ = true;
}

}  // namespace vl::audio
