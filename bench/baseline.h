#ifndef VISTRAMA_BENCH_BASELINE_H_
#define VISTRAMA_BENCH_BASELINE_H_

#include <benchmark/benchmark.h>

namespace tesselo {
namespace bench {

// Records the benchmark `name` and its baseline `name@kind` as a pair. The
// shared main runs each pair in turns (baseline, measured, baseline, ...)
// and prints the median of the per-round ratios measured / baseline with
// their spread, so that load from elsewhere on the machine falls on both
// sides alike. Returns a dummy for static registration.
int AddPair(const char* name, const char* kind);

// Records a benchmark whose figures are its counters (memory, sizes) rather
// than a time against a baseline: the shared main runs it once, after the
// pairs, and prints its counters. Returns a dummy for static registration.
int AddFigures(const char* name);

}  // namespace bench
}  // namespace tesselo

#define VISTRAMA_BENCH_JOIN_(a, b) a##b
#define VISTRAMA_BENCH_JOIN(a, b) VISTRAMA_BENCH_JOIN_(a, b)

// Registers a benchmark and the baseline it is measured against. `kind`
// names the baseline ("memcpy", "libxml2", "raw GL").
#define VISTRAMA_BENCHMARK_WITH_BASELINE(name, measured, kind, baseline)           \
  BENCHMARK(measured)->Name(name);                                                 \
  BENCHMARK(baseline)->Name(name "@" kind);                                        \
  [[maybe_unused]] static const int VISTRAMA_BENCH_JOIN(vistramaPair_, __LINE__) = \
      ::tesselo::bench::AddPair(name, kind)

// Registers a benchmark of figures (see AddFigures); further settings may be
// chained as after BENCHMARK.
#define VISTRAMA_BENCHMARK_FIGURES(function)                                          \
  [[maybe_unused]] static const int VISTRAMA_BENCH_JOIN(vistramaFigures_, __LINE__) = \
      ::tesselo::bench::AddFigures(#function);                                        \
  BENCHMARK(function)

#endif  // VISTRAMA_BENCH_BASELINE_H_
