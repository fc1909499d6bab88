// A full 25-tile neighbourhood download against the fake services, each tile
// answered after 50 ms, beside the ideal: three batches of that latency plus
// the conversion of the 25 tiles. The ratio should stay close to 1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "map/soundscape_tiles.hpp"
#include "services/neighborhood_download.hpp"
#include "services/tile_texts.hpp"
#include "support/data_dir.hpp"
#include "support/fake_services.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Measures the wall time of a whole neighbourhood download from a local fake server and sets it
// against a computed ideal. The setup scripts a delayed answer for each tile and times the
// conversion of the same texts without any network. The timed loop then downloads into a new data
// folder on each iteration, and the mean is reported with the ideal and their ratio.
constexpr auto kTileLatency = 50ms;
const vl::NeighborhoodTarget kTarget{"Harbour", {47.6, -122.33}};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Download25TilesAt50msLatency(benchmark::State& state) {
  // Declared before the context, so the HTTP client is destroyed before the server it talks to.
  vl::testing::FakeServices services;
  const auto tiles = vl::neighborhood_tiles(kTarget.point);
  std::vector<std::string> texts;
  for (const vl::TileIndex& t : tiles) {
    texts.push_back(vl::testing::tile_text(t));
    services.script(vl::testing::tile_path(t), {200, texts.back(), "application/json", kTileLatency});
  }
  vl::WorkerContext context;
  context.client = vl::build_http_client().value();
  const vl::NeighborhoodSources sources{services.base_url(), {services.base_url() + "/api/interpreter"}};

  // The conversion alone, best of a few runs.
  double conversion_s = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(
        vl::area_from_soundscape_tiles(kTarget.name, kTarget.point.lat, kTarget.point.lon, texts));
    // The minimum drops runs slowed by other activity on the machine, which would raise the ideal
    // and flatter the ratio.
    conversion_s = std::min(conversion_s, seconds_since(start));
  }
  // Integer division rounded up, done before the cast: with a batch size of 10, (25 + 9) / 10
  // gives 3. Three batches of 0.05 s make 0.15 s before the conversion is added.
  const double batches = static_cast<double>((tiles.size() + vl::kTileBatchSize - 1) / vl::kTileBatchSize);
  const double ideal_s = batches * std::chrono::duration<double>(kTileLatency).count() + conversion_s;

  double total_s = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    vl::testing::DataDir data;  // nothing cached: every tile is requested
    state.ResumeTiming();
    auto start = Clock::now();
    auto area = vl::download_neighborhood(context, kTarget, "area_v9_bench.json", sources);
    const double wall_s = seconds_since(start);
    // Checked after the clock is read, so it costs no measured time. The scripted texts are
    // expected to yield one road per tile, so a lost tile shows as a lower count.
    if (!area || area->roads.size() != tiles.size())
      state.SkipWithError("the download did not build the tiles");
    state.SetIterationTime(wall_s);
    total_s += wall_s;
  }
  const double mean_s = total_s / static_cast<double>(state.iterations());
  state.counters["wall_ms"] = mean_s * 1e3;
  state.counters["ideal_ms"] = ideal_s * 1e3;
  state.counters["ratio"] = mean_s / ideal_s;
}
// Manual time makes the result the wall time set in the loop, since CPU time would miss the
// waiting.
BENCHMARK(BM_Download25TilesAt50msLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
