/*
 * Turns places and headings into angles, angles into points on a circle around the head, and plays
 * decoded clips from those points through the output's mixer. A cue or beacon starts only with a
 * live output, a clip that decodes and a finite angle; otherwise the call returns quietly. The
 * beacon's player and its target are set together and cleared together, so update_listener() can
 * keep turning the beacon as the listener moves, while a cue keeps the direction it started with.
 * The cabin sound has its own player, which stop_cues() leaves alone.
 */
#include "audio_engine/audio_engine.hpp"

#include <cmath>

#include "audio_engine/clips.hpp"
#include "common/portable_math.hpp"
#include "map/geodesy.hpp"
#include "map/position_texts.hpp"

namespace vl::audio {
namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

bool finite(double v) { return std::isfinite(v); }

// A place said to be here has no direction worth the name: the bearing to a
// point a hair away is noise, so its cue comes from straight ahead.
double cue_angle(double listener_lat, double listener_lon, double heading, double target_lat,
                 double target_lon) {
  if (is_here(listener_lat, listener_lon, Point{target_lat, target_lon})) return 0.0;
  return relative_angle(listener_lat, listener_lon, heading, target_lat, target_lon);
}

}  // namespace

double relative_angle(double listener_lat, double listener_lon, double heading, double target_lat,
                      double target_lon) {
  // Not wrapped into one turn: a bearing of 10 with a heading of 350 gives -340. emitter_at()
  // takes its sine and cosine, which are the same as for 20, ahead and slightly right.
  return initial_bearing(listener_lat, listener_lon, target_lat, target_lon) - heading;
}

void play_poi_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                         double listener_lon, double heading) {
  audio.play_cue_at_angle(Clip::PoiCue,
                          cue_angle(listener_lat, listener_lon, heading, target_lat, target_lon));
}

void play_crossing_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                              double listener_lon, double heading) {
  audio.play_cue_at_angle(Clip::CrossingCue,
                          cue_angle(listener_lat, listener_lon, heading, target_lat, target_lon));
}

std::shared_ptr<AudioEngine> make_silent_audio_engine() { return std::make_shared<SilentAudioEngine>(); }

Vec3 emitter_at(double angle_deg) {
  const double a = angle_deg * kDegrees;
  return {static_cast<float>(pmath::sin(a)), 0.0f, static_cast<float>(pmath::cos(a))};
}

// Indexed by the value of `Clip`, so a change of order here plays the wrong clip without any
// error.
ClipFiles embedded_clips() { return {resume_cue_clip(), poi_cue_clip(), crossing_cue_clip(), beacon_clip()}; }

std::span<const unsigned char> clip_bytes(Clip clip) {
  return embedded_clips()[static_cast<std::size_t>(clip)];
}

// `clips` holds only views and decoding waits for the first use, so the WAV bytes must outlive the
// engine.
DeviceAudioEngine::DeviceAudioEngine(std::unique_ptr<AudioOutput> output, ClipFiles clips,
                                     CabinSoundMaker cabin)
    : output_(std::move(output)), files_(clips), make_cabin_(std::move(cabin)) {}

std::shared_ptr<const PcmClip> DeviceAudioEngine::decoded(Clip clip) {
  std::shared_ptr<const PcmClip>& slot = clips_[static_cast<std::size_t>(clip)];
  if (slot == nullptr) {
    Result<std::shared_ptr<const PcmClip>> d = decode_wav(files_[static_cast<std::size_t>(clip)]);
    // A failed decode leaves the slot null: the caller gets null and the next request tries again.
    if (d) slot = std::move(*d);
  }
  return slot;
}

bool DeviceAudioEngine::toggle_beacon(const Point& target, const Point& listener, double heading) {
  if (beacon_position_ && beacon_position_->lat == target.lat && beacon_position_->lon == target.lon) {
    stop_cues();
    return false;
  }
  // The old beacon and the cues stop before the checks below, so a start that fails leaves
  // silence, not the previous target.
  stop_cues();
  if (!has_output()) return false;
  std::shared_ptr<const PcmClip> clip = decoded(Clip::Beacon);
  if (clip == nullptr) return false;
  const double angle = relative_angle(listener.lat, listener.lon, heading, target.lat, target.lon);
  // Nothing from a NaN or an infinity reaches the renderer.
  if (!finite(angle) || !finite(target.lat) || !finite(target.lon)) return false;
  SpatialPlayer player = output_->mixer().add_spatial_player(emitter_at(angle), kLeftEar, kRightEar);
  player.set_volume(static_cast<float>(kBeaconVolume));
  player.append(clip_source(std::move(clip), Repeat::Loop));
  beacon_ = std::move(player);
  beacon_paused_ = false;
  beacon_position_ = target;
  return true;
}

void DeviceAudioEngine::stop_cues() {
  if (beacon_) {
    beacon_->stop();
    beacon_.reset();
  }
  for (SpatialPlayer& cue : cues_) cue.stop();
  cues_.clear();
  beacon_position_.reset();
}

void DeviceAudioEngine::play_cue_at_angle(Clip clip, double angle_deg) {
  if (!has_output()) return;
  std::shared_ptr<const PcmClip> pcm = decoded(clip);
  if (pcm == nullptr || !finite(angle_deg)) return;
  // Drops the finished cues first, so the list does not grow with every cue ever played.
  std::erase_if(cues_, [](const SpatialPlayer& cue) { return cue.empty(); });
  SpatialPlayer player = output_->mixer().add_spatial_player(emitter_at(angle_deg), kLeftEar, kRightEar);
  player.set_volume(static_cast<float>(kCueVolume));
  player.append(clip_source(std::move(pcm), Repeat::Once));
  cues_.push_back(std::move(player));
}

void DeviceAudioEngine::update_listener(double lat, double lon, double heading, bool foreground) {
  // Tests the pointer, not has_output(): with a lost device the beacon must still turn, pause and
  // resume, to be right when it is heard again.
  if (output_ == nullptr) return;
  // Called every tick: frees the players that have faded out since.
  output_->mixer().reclaim();
  if (beacon_position_ && beacon_) {
    const double angle = relative_angle(lat, lon, heading, beacon_position_->lat, beacon_position_->lon);
    // A NaN or an infinity leaves the beacon where it last pointed.
    if (finite(angle)) beacon_->set_emitter(emitter_at(angle));
    if (foreground) {
      beacon_->resume();
      beacon_paused_ = false;
      return;
    }
    beacon_->pause();
    beacon_paused_ = true;
  } else if (foreground) {
    return;
  }
  // Reached only in the background, with or without a beacon. Cues are dropped, not paused, so
  // none comes back late on return.
  for (SpatialPlayer& cue : cues_) cue.stop();
  cues_.clear();
}

void DeviceAudioEngine::update_cabin_audio(const CabinAudioParams& params) {
  // True on the first update and again after stop_cabin(), so each new drive gets a fresh sound. A
  // maker that returns no source is asked again on the next update.
  if (!cabin_ && make_cabin_ && has_output()) {
    CabinSound sound = make_cabin_();
    if (sound.source == nullptr) return;
    Player player = output_->mixer().add_player();
    player.set_volume(1.0f);
    player.append(std::move(sound.source));
    cabin_.emplace(Cabin{std::move(player), std::move(sound.publish)});
  }
  if (cabin_ && cabin_->publish) cabin_->publish(params);
}

std::shared_ptr<AudioEngine> make_audio_engine(std::unique_ptr<AudioOutput> output, CabinSoundMaker cabin) {
  return std::make_shared<DeviceAudioEngine>(std::move(output), embedded_clips(), std::move(cabin));
}

}  // namespace vl::audio
