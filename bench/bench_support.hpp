#pragma once

// What the benchmarks share: the clocks of a benchmarked application, a small
// deterministic generator, so every run measures the same data, and a
// reporter that keeps the time per iteration of every run for the summary.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/drive_state.hpp"
#include "common/clock.hpp"
#include "common/format.hpp"
#include "platform/native/system_posix.hpp"

namespace vl::bench {

// The clocks of a benchmarked application: time moves only when the
// benchmark moves it, and the wall clock stands still.
class StepClock final : public vl::MonotonicClock {
 public:
  time_point now() override { return now_; }
  void sleep_for(duration d) override { now_ += d; }
  void advance(duration d) { now_ += d; }

 private:
  time_point now_{std::chrono::hours(1)};
};

class FixedWallClock final : public vl::explore::WallClock {
 public:
  std::uint64_t nanoseconds_since_epoch() override { return 1700000000123456789ull; }
};

struct Generator {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  double unit() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  }
  double offset(double span) { return (unit() - 0.5) * span; }
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of a benchmark that ran, else nullptr.
  const double* seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? nullptr : &it->second;
  }

  // "  query / floor = 1.23  (q us / f us)", the times with `time_digits`
  // decimals; nothing unless both ran.
  void print_ratio(const std::string& query, const std::string& floor, int time_digits) const {
    const double* q = seconds(query);
    const double* f = seconds(floor);
    if (q == nullptr || f == nullptr) return;
    std::cout << "  " << query << " / " << floor << " = " << format_fixed(*q / *f, 2) << "  ("
              << format_fixed(*q * 1e6, time_digits) << " us / " << format_fixed(*f * 1e6, time_digits)
              << " us)\n";
  }

 private:
  std::map<std::string, double> seconds_;
};

// Runs the benchmarks the command line picks, then print_ratios(reporter).
template <class PrintRatios>
int run_with_ratios(int argc, char** argv, PrintRatios print_ratios) {
  install_system_services(native::posix_system());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vl::bench
