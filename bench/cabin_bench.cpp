// The cabin sound's cost: next_sample for 10 s of audio at 50 km/h with
// passing cars, wind and rain, as a real-time factor on one core, the
// allocations made inside the loop (goal: none) and the ratio to a floor
// measured in the same run: the cabin's own filters run plainly over as many
// frames of noise, nothing else (goal: at most 3).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_support.hpp"
#include "ev_audio/cabin_controls.hpp"
#include "ev_audio/dsp.hpp"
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

// The floor: for every frame of the same 10 s, the cabin's eight voices as
// plain 128-tap stereo filters and its twenty second-order filters, over
// noise.
void BM_PlainCabinFiltersFloor(benchmark::State& state) {
  constexpr int kFrames = 10 * 44100;
  constexpr int kVoices = 8;
  constexpr int kBiquads = 20;
  constexpr int kTaps = vl::audio::kHrirTaps;
  vl::bench::Generator g;
  std::vector<float> taps(2 * kVoices * kTaps);
  for (float& t : taps) t = static_cast<float>(g.offset(0.1));
  std::vector<float> noise(kFrames + kTaps);
  for (float& v : noise) v = static_cast<float>(g.offset(1.0));
  for (auto _ : state) {
    std::vector<vl::audio::Biquad> filters(kBiquads, vl::audio::low_pass(900.0f));
    float sum = 0.0f;
    for (int i = 0; i < kFrames; ++i) {
      const float* x = noise.data() + i;
      float y = x[kTaps - 1];
      for (vl::audio::Biquad& f : filters) y = f.step(y);
      for (int v = 0; v < kVoices; ++v) {
        const float* left = taps.data() + 2 * v * kTaps;
        const float* right = left + kTaps;
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < kTaps; ++k) {
          l += left[k] * x[kTaps - 1 - k];
          r += right[k] * x[kTaps - 1 - k];
        }
        sum += l + r;
      }
      sum += y;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainCabinFiltersFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout << "\nratio to the cabin's own filters run plainly (goal: at most 3):\n";
    r.print_ratio("BM_CabinTenSeconds", "BM_PlainCabinFiltersFloor", 0);
  });
}
