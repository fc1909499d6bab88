// The cabin sound's cost: next_sample for 10 s of audio at 50 km/h with
// passing cars, wind and rain, as a real-time factor on one core (goal: at
// least 50), and the allocations made inside the loop (goal: none).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/ev_source.hpp"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes these for a mismatch of new and free; they are the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using vl::audio::CabinAudioControls;
using vl::audio::CabinAudioParams;
using vl::audio::EvSource;

void BM_CabinTenSeconds(benchmark::State& state) {
  auto controls = std::make_shared<CabinAudioControls>();
  CabinAudioParams p;
  p.speed_kmh = 50.0f;
  p.acceleration = 0.2f;
  p.texture_level = 1.1f;
  p.road_roughness = 0.4f;
  p.volume = 0.7f;
  p.wind_speed = 25.0f;
  p.wind_direction = 60.0f;
  p.traffic_density = 0.8f;
  p.precipitation_mm = 2.0f;
  p.indicator = 1;
  p.audible = 1;
  vl::audio::publish_cabin_params(*controls, p);
  constexpr int kSamples = 10 * 44100 * 2;
  long allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_unique<EvSource>(controls);
    const long before = g_allocations.load();
    state.ResumeTiming();
    float sum = 0;
    for (int i = 0; i < kSamples; ++i) sum += source->next_sample();
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    allocations += g_allocations.load() - before;
    state.ResumeTiming();
  }
  // Seconds of audio per second of work.
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations_in_loop"] = static_cast<double>(allocations);
}
BENCHMARK(BM_CabinTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
