#pragma once

// The generated city of the keys benchmarks and the application on it (see
// keys_bench.cpp): one city and one application a scale, made on first use.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/map_index.hpp"
#include "bench_support.hpp"
#include "common/clock.hpp"
#include "explore/drive.hpp"
#include "explore/moving.hpp"
#include "map/records.hpp"
#include "navigation/route.hpp"
#include "platform/native/memory_window.hpp"
#include "shell/walk_keys.hpp"

namespace keys_bench {

using vl::bench::FixedWallClock;
using vl::bench::StepClock;

inline constexpr double kLat = 47.6;
inline constexpr double kLon = -122.33;

struct City {
  vl::Area area;
  int lines = 0;
  vl::Point on_street;    // mid-block on a street near the centre
  vl::Point at_crossing;  // a few metres from a crossing near the centre
  vl::Point off_street;   // 30 m from the nearest street
  std::vector<vl::Point> jumps;
  vl::Route walk_route;
  vl::Route drive_route;
};

const City& city(int scale);

const std::filesystem::path& data_dir();
void use_data_dir(const std::filesystem::path& dir);

// The application as a user has it: window shown, sound on, the city
// loaded and the position on a street near its centre.
struct App {
  explicit App(int scale) : c(city(scale)) {
    state.window = &window;
    state.nvda = &speech;
    state.shell = &shell;
    state.clock = &clock;
    state.wall_clock = &wall_clock;
    state.speech.window_shown = true;
    state.area = c.area;
    state.walk.lat = c.on_street.lat;
    state.walk.lon = c.on_street.lon;
    state.walk.heading = 90.0;
    // The index of the map in use, made once per map (BM_MapIndex).
    vl::ui::map_index(state);
  }

  void at(const vl::Point& p) {
    state.walk.lat = p.lat;
    state.walk.lon = p.lon;
  }

  void key(int k, bool shift = false) {
    vl::explore::handle_walk_key(state, k, shift, clock.now());
    tidy();
  }

  // Keeps what the stand-ins record from growing without bound.
  void tidy() {
    clock.advance(std::chrono::seconds(10));
    if (speech.spoken.size() > 64) speech.spoken.clear();
    if (state.speech.transcript.entries().size() > 64) state.speech.transcript = vl::ui::Transcript{};
    if (state.walk.undo_history.size() > 64) state.walk.undo_history.clear();
    if (window.log.size() > 64) window.log.clear();
  }

  const City& c;
  vl::native::MemoryWindow window;
  vl::native::RecordingSpeech speech;
  vl::native::RecordingShell shell;
  StepClock clock;
  FixedWallClock wall_clock;
  vl::ui::AppState state;
};

// The application of a scale, on the shared data folder.
App& app(int scale);

inline int scale_of(const benchmark::State& s) { return static_cast<int>(s.range(0)); }

}  // namespace keys_bench
