#pragma once

// The sound the user interface asks for: one-shot cues placed by direction,
// the looping beacon, the listener's position and the cabin sound of the
// virtual drive. Every operation does nothing without an output device, so
// callers never test for sound themselves.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/mixer.hpp"
#include "audio/output.hpp"
#include "audio/wav.hpp"
#include "common/point.hpp"
#include "ev_audio/cabin_params.hpp"

namespace vl::audio {

enum class Clip : std::uint8_t { ResumeCue, PoiCue, CrossingCue, Beacon };

inline constexpr double kCueVolume = 0.28;
inline constexpr double kBeaconVolume = 0.18;

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;

  virtual bool has_output() const = 0;
  // The target the looping beacon points at, when one plays.
  virtual std::optional<Point> beacon_position() const = 0;

  // Once, at the cue volume, from `angle_deg` clockwise of straight ahead.
  virtual void play_cue_at_angle(Clip clip, double angle_deg) = 0;
  // False when the beacon already pointed at exactly `target` and is now off.
  virtual bool toggle_beacon(const Point& target, const Point& listener, double heading) = 0;
  virtual void stop_cues() = 0;
  virtual void update_listener(double lat, double lon, double heading, bool foreground) = 0;
  virtual void update_cabin_audio(const CabinAudioParams& params) = 0;
  virtual bool cabin_playing() const = 0;
  // Stops and drops the cabin-sound player.
  virtual void stop_cabin() = 0;
};

// The target's initial bearing from the listener, in 0..360, minus the heading.
double relative_angle(double listener_lat, double listener_lon, double heading, double target_lat,
                      double target_lon);

void play_poi_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                         double listener_lon, double heading);
void play_crossing_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                              double listener_lon, double heading);

// An engine without an output device: silent, and a beacon never starts.
class SilentAudioEngine final : public AudioEngine {
 public:
  bool has_output() const override { return false; }
  std::optional<Point> beacon_position() const override { return std::nullopt; }
  void play_cue_at_angle(Clip, double) override {}
  bool toggle_beacon(const Point&, const Point&, double) override { return false; }
  void stop_cues() override {}
  void update_listener(double, double, double, bool) override {}
  void update_cabin_audio(const CabinAudioParams&) override {}
  bool cabin_playing() const override { return false; }
  void stop_cabin() override {}
};

std::shared_ptr<AudioEngine> make_silent_audio_engine();

// The listener's ears, in the frame where the listener faces +z.
inline constexpr Vec3 kLeftEar{-0.2f, 0.0f, 0.0f};
inline constexpr Vec3 kRightEar{0.2f, 0.0f, 0.0f};
// On the unit circle around the head, `angle_deg` clockwise from straight ahead.
Vec3 emitter_at(double angle_deg);

// The cabin sound of a drive, made by its own library on the first
// update_cabin_audio() and fed on every later one. The engine plays `source`
// on a player of its own at volume 1 and calls `publish` (on the UI thread)
// with every update.
struct CabinSound {
  std::unique_ptr<Source> source;
  std::function<void(const CabinAudioParams&)> publish;
};
using CabinSoundMaker = std::function<CabinSound()>;

// The WAV bytes of each clip, in the order of `Clip`.
using ClipFiles = std::array<std::span<const unsigned char>, 4>;
ClipFiles embedded_clips();
std::span<const unsigned char> clip_bytes(Clip clip);

// The engine on an output device. While the output has lost its device and
// found no other, no beacon, cue or cabin sound starts; those playing go on
// unheard and are heard again on the next device.
class DeviceAudioEngine final : public AudioEngine {
 public:
  explicit DeviceAudioEngine(std::unique_ptr<AudioOutput> output, ClipFiles clips = embedded_clips(),
                             CabinSoundMaker cabin = {});

  bool has_output() const override { return output_ != nullptr && !output_->lost(); }
  std::optional<Point> beacon_position() const override { return beacon_position_; }
  void play_cue_at_angle(Clip clip, double angle_deg) override;
  bool toggle_beacon(const Point& target, const Point& listener, double heading) override;
  void stop_cues() override;
  void update_listener(double lat, double lon, double heading, bool foreground) override;
  void update_cabin_audio(const CabinAudioParams& params) override;
  bool cabin_playing() const override { return cabin_.has_value(); }
  void stop_cabin() override { cabin_.reset(); }

  std::size_t cue_count() const { return cues_.size(); }
  bool beacon_paused() const { return beacon_paused_; }

 private:
  struct Cabin {
    Player player;
    std::function<void(const CabinAudioParams&)> publish;
  };
  std::shared_ptr<const PcmClip> decoded(Clip clip);

  std::optional<Point> beacon_position_;
  std::unique_ptr<AudioOutput> output_;
  std::vector<SpatialPlayer> cues_;
  std::optional<Cabin> cabin_;
  std::optional<SpatialPlayer> beacon_;
  ClipFiles files_;
  std::array<std::shared_ptr<const PcmClip>, 4> clips_;
  CabinSoundMaker make_cabin_;
  bool beacon_paused_ = false;
};

std::shared_ptr<AudioEngine> make_audio_engine(std::unique_ptr<AudioOutput> output,
                                               CabinSoundMaker cabin = {});

}  // namespace vl::audio
