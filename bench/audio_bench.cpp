// The mixer at work: 16 spatial cues and the looping beacon, one second of
// 48 kHz stereo per iteration, mixed in 10 ms device periods on one core.
// Reports the real-time factor (seconds of sound mixed per second), the
// allocations made while mixing (the goal is none) and the ratio to a floor
// measured in the same run: a plain direct stereo filter of the same taps
// over as many source frames, nothing else (the goal is at most 3).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/hrtf.hpp"
#include "audio/mixer.hpp"
#include "audio/wav.hpp"
#include "audio_engine/audio_engine.hpp"
#include "audio_engine/clips.hpp"
#include "bench_support.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Counting replacements of the global allocation functions; GCC takes the
// malloc and free inside them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vl::audio;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kPeriod = 480;

void BM_Mix16CuesAndTheBeacon(benchmark::State& state) {
  std::shared_ptr<Mixer> mixer = Mixer::create(kRate, 2);
  const std::span<const unsigned char> cues[] = {poi_cue_clip(), crossing_cue_clip(), resume_cue_clip()};
  std::vector<SpatialPlayer> players;
  for (int i = 0; i < 16; ++i) {
    SpatialPlayer p = mixer->add_spatial_player(emitter_at(22.5 * i), kLeftEar, kRightEar);
    p.set_volume(static_cast<float>(kCueVolume));
    // Looped, so that all sixteen sound for the whole second.
    p.append(decode_wav_source(cues[i % 3], Repeat::Loop).value());
    players.push_back(std::move(p));
  }
  SpatialPlayer beacon = mixer->add_spatial_player(emitter_at(90.0), kLeftEar, kRightEar);
  beacon.set_volume(static_cast<float>(kBeaconVolume));
  beacon.append(decode_wav_source(beacon_clip(), Repeat::Loop).value());

  std::vector<float> out(2 * kPeriod);
  double angle = 90.0;
  long allocated = 0;
  for (auto _ : state) {
    counting.store(true);
    for (std::size_t done = 0; done < kRate; done += kPeriod) {
      // Re-aimed every 100 ms, as the timer tick does.
      if (done % 4800 == 0) beacon.set_emitter(emitter_at(angle += 7.0));
      mixer->render(out.data(), kPeriod);
    }
    counting.store(false);
    allocated += allocations.exchange(0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocations"] = static_cast<double>(allocated);
}
BENCHMARK(BM_Mix16CuesAndTheBeacon)->Unit(benchmark::kMillisecond);

// The floor: each of the seventeen players' second of mono frames through
// its two ears' responses of the measured set, one multiply-add per tap.
void BM_PlainStereoFilterFloor(benchmark::State& state) {
  const std::shared_ptr<const HrtfSet> set = hrtf_set(kRate);
  const int taps = set->taps;
  constexpr int kPlayers = 17;
  vl::bench::Generator g;
  std::vector<float> source(kRate + static_cast<std::size_t>(taps));
  for (float& v : source) v = static_cast<float>(g.offset(1.0));
  std::vector<float> out(2 * static_cast<std::size_t>(kRate));
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (int player = 0; player < kPlayers; ++player) {
      const float* left = set->kernel(player % kHrtfAzimuths, 0);
      const float* right = set->kernel(player % kHrtfAzimuths, 1);
      for (std::size_t i = 0; i < kRate; ++i) {
        const float* x = source.data() + i;
        float l = 0.0f;
        float r = 0.0f;
        for (int k = 0; k < taps; ++k) {
          l += left[k] * x[taps - 1 - k];
          r += right[k] * x[taps - 1 - k];
        }
        out[2 * i] += l;
        out[2 * i + 1] += r;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainStereoFilterFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return vl::bench::run_with_ratios(argc, argv, [](const vl::bench::RatioReporter& r) {
    std::cout << "\nratio to the plain stereo filter of the same taps (goal: at most 3):\n";
    r.print_ratio("BM_Mix16CuesAndTheBeacon", "BM_PlainStereoFilterFloor", 0);
  });
}
