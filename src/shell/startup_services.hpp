#pragma once

// The start-up steps that start threads of their own: the worker, and the
// sound device's output thread.

namespace vl::ui {

struct AppState;

void start_worker(AppState& state);
// Without a device the state keeps its silent engine.
void open_audio_output(AppState& state);

}  // namespace vl::ui
