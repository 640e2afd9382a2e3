#ifndef VISTRAMA_BENCH_BASELINE_H_
#define VISTRAMA_BENCH_BASELINE_H_

#include <benchmark/benchmark.h>

// Registers a benchmark and the baseline it is measured against. The shared
// main prints them on one line with the ratio measured / baseline. `kind`
// names the baseline ("memcpy", "libxml2", "raw GL").
#define VISTRAMA_BENCHMARK_WITH_BASELINE(name, measured, kind, baseline) \
  BENCHMARK(measured)->Name(name);                                       \
  BENCHMARK(baseline)->Name(name "@" kind)

#endif  // VISTRAMA_BENCH_BASELINE_H_
