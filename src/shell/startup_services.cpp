// The start-up steps that start threads of their own.

#include "shell/startup_services.hpp"

#include <thread>

#include "app/app_state.hpp"
#include "audio_engine/audio_engine.hpp"
#include "audio_engine/cabin_sound.hpp"
#include "worker/worker.hpp"

namespace vl::ui {

void start_worker(AppState& state) {
  WorkerChannels channels = make_worker_channels();
  // Never joined: it ends once the state drops its request sender.
  std::thread([requests = std::move(channels.request_rx), replies = channels.reply_tx]() mutable {
    serve_worker_requests(std::move(requests), std::move(replies));
  }).detach();
  state.requests.tx.emplace(std::move(channels.request_tx));
  state.requests.reply_rx.emplace(std::move(channels.reply_rx));
  state.requests.reply_tx.emplace(std::move(channels.reply_tx));
}

void open_audio_output(AppState& state) {
  // Without a device the program runs silently; the reason is not told.
  if (!state.audio_output_opener) return;
  Result<std::unique_ptr<audio::AudioOutput>> output = state.audio_output_opener();
  if (output) state.audio = audio::make_audio_engine(std::move(*output), audio::make_cabin_sound);
}

}  // namespace vl::ui
