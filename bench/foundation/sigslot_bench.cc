// Emission to eight connected slots against eight direct calls of the same
// member functions through pointers.

#include <vector>

#include "baseline.h"
#include "core/foundation/sigslot.h"

namespace {

// Receives the calls on both sides: the signal reaches it through a connection, the baseline
// through a member function pointer. Each call adds to a total that is read after the loop, which
// keeps the work observable.
class Counter : public sigslot::has_slots<> {
 public:
  void OnValue(int value) { total += value; }
  long total = 0;
};

constexpr int kSlots = 8;

void BM_SignalEmit(benchmark::State& state) {
  // Sized up front and not changed afterwards, because the connections hold the addresses of its
  // elements.
  std::vector<Counter> counters(kSlots);
  sigslot::signal1<int> signal;
  for (Counter& counter : counters) signal.connect(&counter, &Counter::OnValue);
  for (auto _ : state) signal(1);
  benchmark::DoNotOptimize(counters[0].total);
}

void BM_DirectCalls(benchmark::State& state) {
  std::vector<Counter> counters(kSlots);
  std::vector<Counter*> targets;
  for (Counter& counter : counters) targets.push_back(&counter);
  void (Counter::*function)(int) = &Counter::OnValue;
  // Hides the pointer's value from the compiler, so the calls stay indirect instead of being
  // resolved to OnValue and inlined.
  benchmark::DoNotOptimize(function);
  for (auto _ : state) {
    for (Counter* target : targets) (target->*function)(1);
    // Makes the compiler treat the totals as read after each pass, so it cannot merge the
    // additions of several passes into one.
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(counters[0].total);
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Signal/emit_8_slots", BM_SignalEmit, "direct calls",
                                 BM_DirectCalls);

}  // namespace
