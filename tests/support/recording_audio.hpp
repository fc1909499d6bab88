#pragma once

// An audio engine with an output device that records what it is asked to
// play instead of playing it.

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "audio_engine/audio_engine.hpp"

namespace vl::testing {

struct PlayedCue {
  audio::Clip clip;
  double angle_deg;
};

class RecordingAudio final : public audio::AudioEngine {
 public:
  bool has_output() const override { return true; }
  std::optional<Point> beacon_position() const override { return beacon; }
  void play_cue_at_angle(audio::Clip clip, double angle_deg) override {
    cues.push_back({clip, angle_deg});
    if (on_cue) on_cue(cues.back());
  }
  // On toward a new target; off when it already points there.
  bool toggle_beacon(const Point& target, const Point&, double) override {
    if (beacon == target) {
      beacon.reset();
      return false;
    }
    beacon = target;
    return true;
  }
  void stop_cues() override {
    ++stops;
    beacon.reset();
  }
  void update_listener(double lat, double lon, double heading, bool) override {
    listener = {lat, lon, heading};
  }
  void update_cabin_audio(const audio::CabinAudioParams& params) override {
    cabin.push_back(params);
    if (!cabin_on && on_cabin) on_cabin(true);
    cabin_on = true;
  }
  bool cabin_playing() const override { return cabin_on; }
  void stop_cabin() override {
    if (cabin_on && on_cabin) on_cabin(false);
    cabin_on = false;
  }

  std::vector<PlayedCue> cues;
  std::vector<audio::CabinAudioParams> cabin;
  bool cabin_on = false;
  int stops = 0;
  std::optional<Point> beacon;
  std::array<double, 3> listener{};
  // Told of every cue as it plays, for transcripts that keep the order.
  std::function<void(const PlayedCue&)> on_cue;
  // Told when the cabin sound starts (true) and when it is stopped (false).
  std::function<void(bool)> on_cabin;
};

}  // namespace vl::testing
