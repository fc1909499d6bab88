/*
 * Gives script runs real cabin and cue sound without a sound card, a throwaway data folder and
 * canned HTTP replies. Sound calls go on to the wrapped engine and are reported through callbacks,
 * while HTTP exchanges are written straight to the transcript stream.
 */
#include "support/script_fakes.hpp"

#include <memory>
#include <ostream>
#include <random>
#include <system_error>

#include <unistd.h>

#include "audio_engine/cabin_sound.hpp"

namespace vl::testing {

// The engine's unique_ptr owns the device; the raw pointer is kept only to render from it, so
// device_ must be initialised before engine_.
DeviceSound::DeviceSound(std::function<void(const PlayedCue&)> on_cue, std::function<void(bool)> on_cabin)
    : device_(new audio::OfflineOutput(48000, 2)),
      engine_(std::unique_ptr<audio::AudioOutput>(device_), audio::embedded_clips(), audio::make_cabin_sound),
      on_cue_(std::move(on_cue)),
      on_cabin_(std::move(on_cabin)) {}

void DeviceSound::play_cue_at_angle(audio::Clip clip, double angle_deg) {
  on_cue_({clip, angle_deg});
  engine_.play_cue_at_angle(clip, angle_deg);
}

void DeviceSound::update_cabin_audio(const audio::CabinAudioParams& params) {
  // Read before the update, so that on_cabin_ hears only the change from silent to playing.
  const bool was = engine_.cabin_playing();
  engine_.update_cabin_audio(params);
  cabin.push_back(params);
  if (!was && engine_.cabin_playing()) on_cabin_(true);
}

void DeviceSound::stop_cabin() {
  if (engine_.cabin_playing()) on_cabin_(false);
  engine_.stop_cabin();
}

std::vector<float> DeviceSound::play(std::size_t frames) {
  return has_output() ? device_->render(frames) : std::vector<float>{};
}

TemporaryFolder::TemporaryFolder() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("vanterlook-script-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

HttpResult FileTransport::perform(const HttpExchange& exchange) {
  out_ << "http: " << (exchange.method == HttpMethod::Post ? "POST " : "GET ") << exchange.url << '\n';
  for (const auto& [name, value] : exchange.headers) {
    if (name != "User-Agent") out_ << "header: " << name << ": " << value << '\n';
  }
  if (!exchange.body.empty()) out_ << "body: " << exchange.body << '\n';
  // With two bodies, the third exchange fails here, and next stays at 2.
  if (next >= bodies.size()) return HttpFailure{HttpFailureKind::Connection, 0, {}};
  return HttpResponse{200, {{"Content-Type", "application/json"}}, bodies[next++]};
}

}  // namespace vl::testing
