#pragma once

// The script driver's own stand-ins: a wall clock that stays where the
// script puts it, the program's audio engine on an offline device, a data
// folder of its own and HTTP exchanges answered from files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/drive_state.hpp"
#include "audio/output.hpp"
#include "audio_engine/audio_engine.hpp"
#include "data/http.hpp"
#include "support/recording_audio.hpp"

namespace vl::testing {

// The wall clock that seeds each drive's driving style, fixed by `wallclock`.
struct FixedWallClock final : explore::WallClock {
  std::uint64_t nanoseconds_since_epoch() override { return ns; }
  std::uint64_t ns = 1700000000000000000ull;
};

// The program's own engine on an offline device, telling of every cue as the
// recording engine does.
class DeviceSound final : public audio::AudioEngine {
 public:
  DeviceSound(std::function<void(const PlayedCue&)> on_cue, std::function<void(bool)> on_cabin);

  bool has_output() const override { return engine_.has_output(); }
  std::optional<Point> beacon_position() const override { return engine_.beacon_position(); }
  void play_cue_at_angle(audio::Clip clip, double angle_deg) override;
  bool toggle_beacon(const Point& target, const Point& listener, double heading) override {
    return engine_.toggle_beacon(target, listener, heading);
  }
  void stop_cues() override { engine_.stop_cues(); }
  void update_listener(double lat, double lon, double heading, bool foreground) override {
    engine_.update_listener(lat, lon, heading, foreground);
  }
  void update_cabin_audio(const audio::CabinAudioParams& params) override;
  bool cabin_playing() const override { return engine_.cabin_playing(); }
  void stop_cabin() override;

  // The next `frames` frames the device plays; nothing once it is gone.
  std::vector<float> play(std::size_t frames);

 private:
  audio::OfflineOutput* device_;  // owned by the engine
  audio::DeviceAudioEngine engine_;
  std::function<void(const PlayedCue&)> on_cue_;
  std::function<void(bool)> on_cabin_;

 public:
  std::vector<audio::CabinAudioParams> cabin;  // every update, as the recording engine keeps them
};

// A folder of its own under the temporary folder, gone with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Answers each exchange with the next reply body (status 200), printing the
// exchange as it would leave; past the last body, no connection.
class FileTransport final : public HttpTransport {
 public:
  explicit FileTransport(std::ostream& out) : out_(out) {}
  HttpResult perform(const HttpExchange& exchange) override;
  std::vector<std::string> bodies;
  std::size_t next = 0;

 private:
  std::ostream& out_;
};

}  // namespace vl::testing
