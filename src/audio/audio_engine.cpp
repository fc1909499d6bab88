/*
 * Works out at what angle, seen from the listener's position and heading, a cue for a target
 * plays, and provides the engine without sound, whose beacon is only a remembered point.
 */
#include "audio/audio_engine.hpp"

#include "map/geodesy.hpp"

namespace vl::audio {

double relative_angle(double listener_lat, double listener_lon, double heading, double target_lat,
                      double target_lon) {
  // The difference is not wrapped: a bearing of 10 with a heading of 350 gives -340, not 20, and
  // goes to play_cue_at_angle like that.
  return initial_bearing(listener_lat, listener_lon, target_lat, target_lon) - heading;
}

void play_poi_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                         double listener_lon, double heading) {
  audio.play_cue_at_angle(Clip::PoiCue,
                          relative_angle(listener_lat, listener_lon, heading, target_lat, target_lon));
}

void play_crossing_cue_toward(AudioEngine& audio, double target_lat, double target_lon, double listener_lat,
                              double listener_lon, double heading) {
  audio.play_cue_at_angle(Clip::CrossingCue,
                          relative_angle(listener_lat, listener_lon, heading, target_lat, target_lon));
}

bool SilentAudioEngine::toggle_beacon(const Point& target, const Point&, double) {
  // Compared exactly: the same coordinates again switch the beacon off, while a different target
  // replaces it at once.
  if (beacon_ && beacon_->lat == target.lat && beacon_->lon == target.lon) {
    beacon_.reset();
    return false;
  }
  beacon_ = target;
  return true;
}

std::shared_ptr<AudioEngine> make_silent_audio_engine() { return std::make_shared<SilentAudioEngine>(); }

}  // namespace vl::audio
