#pragma once

// A state wired to in-memory window and speech, a recording audio engine, a
// manual clock and both worker channels, with the test holding the far ends.

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "audio_engine/audio_engine.hpp"
#include "common/channel.hpp"
#include "platform/native/memory_window.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_audio.hpp"
#include "worker/messages.hpp"

namespace vl::explore::testing {

using namespace std::chrono_literals;

using vl::testing::ManualClock;
using vl::testing::PlayedCue;
using vl::testing::RecordingAudio;

// Metres to degrees near the test areas, close enough for distances that
// stay clear of a limit by a few centimetres.
inline Point offset(const Point& p, double north_m, double east_m) {
  constexpr double kMetresPerDegree = 111194.92664455873;
  return {p.lat + north_m / kMetresPerDegree,
          p.lon + east_m / (kMetresPerDegree * std::cos(p.lat * 0.017453292519943295))};
}

inline Place place_at(std::string name, std::string kind, Point point) {
  Place p;
  p.name = std::move(name);
  p.kind = std::move(kind);
  p.point = point;
  return p;
}

// An 800 m downloaded neighbourhood with one long north-south road through
// its centre and no corners.
inline Area test_area(Point center = {47.6, -122.33}, double radius = 800.0, std::string name = "Test town") {
  Area a;
  a.name = std::move(name);
  a.version = 9;
  a.center = center;
  a.radius = radius;
  Road road;
  road.name = "Long Road";
  road.nodes = {1, 2, 3};
  road.points = {offset(center, -2000, 0), center, offset(center, 2000, 0)};
  a.roads.push_back(road);
  return a;
}

struct Fixture {
  Fixture() {
    auto [request_sender, request_receiver] = make_channel<WorkerRequest>();
    auto [reply_sender, reply_receiver] = make_channel<WorkerReply>();
    requests.emplace(std::move(request_receiver));
    replies.emplace(std::move(reply_sender));
    state.requests.tx.emplace(std::move(request_sender));
    state.requests.reply_rx.emplace(std::move(reply_receiver));
    state.window = &window;
    state.nvda = &speech;
    state.shell = &shell;
    state.speech.window_shown = true;
    state.clock = &clock;
    state.audio = audio;
  }

  Instant now() { return clock.now(); }
  void place(Area area, Point at, double heading = 0.0) {
    state.area = std::move(area);
    state.walk.lat = at.lat;
    state.walk.lon = at.lon;
    state.walk.heading = heading;
  }
  std::vector<WorkerRequest> sent() {
    std::vector<WorkerRequest> out;
    while (auto r = requests->try_receive()) out.push_back(std::move(*r));
    return out;
  }
  // Everything announced since the last call.
  std::vector<std::string> said() {
    const auto& entries = state.speech.transcript.entries();
    std::vector<std::string> out(entries.begin(), entries.end());
    state.speech.transcript = ui::Transcript{};
    return out;
  }

  native::MemoryWindow window;
  native::RecordingSpeech speech;
  native::RecordingShell shell;
  ManualClock clock;
  std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();
  std::optional<Receiver<WorkerRequest>> requests;
  std::optional<Sender<WorkerReply>> replies;
  ui::AppState state;
};

}  // namespace vl::explore::testing
