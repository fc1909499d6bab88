// The main of the benchmarks without a summary of their own.

#include <benchmark/benchmark.h>

#include "platform/native/system_posix.hpp"

int main(int argc, char** argv) {
  vl::install_system_services(vl::native::posix_system());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
