// Runs the registered benchmarks with the usual console output, then prints a
// table that puts each benchmark next to its baseline ("name@kind") as a ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Result {
  std::string name;      // Without the "@kind" part.
  std::string baseline;  // The kind, or empty for a measured run.
  double ns_per_iteration = 0;
};

class PairingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      Result result;
      result.name = run.benchmark_name();
      const size_t at = result.name.find('@');
      if (at != std::string::npos) {
        const size_t end = result.name.find('/', at);
        result.baseline = result.name.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        result.name.erase(at, end == std::string::npos ? end : end - at);
      }
      result.ns_per_iteration = run.GetAdjustedRealTime() * ToNanoseconds(run.time_unit);
      results_.push_back(result);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::map<std::string, const Result*> baselines;
    for (const Result& r : results_) {
      if (!r.baseline.empty()) baselines[r.name] = &r;
    }
    std::printf("\n%-44s %14s %-10s %14s %8s\n", "benchmark", "ns/op", "baseline", "ns/op",
                "ratio");
    for (const Result& r : results_) {
      if (!r.baseline.empty()) continue;
      auto it = baselines.find(r.name);
      if (it == baselines.end()) {
        std::printf("%-44s %14.1f %-10s\n", r.name.c_str(), r.ns_per_iteration, "(none)");
        continue;
      }
      std::printf("%-44s %14.1f %-10s %14.1f %7.2fx\n", r.name.c_str(), r.ns_per_iteration,
                  it->second->baseline.c_str(), it->second->ns_per_iteration,
                  r.ns_per_iteration / it->second->ns_per_iteration);
    }
  }

 private:
  static double ToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }

  std::vector<Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
