// Runs each registered benchmark and its baseline in turns, then prints the
// median ratio between them and its spread.
//
//   <program> [--rounds=N] [--benchmark_filter=REGEX] [--benchmark_min_time=S]
//
// One round runs the baseline, then the benchmark, each for the minimum time
// (0.2 s unless given); the ratio of a round is benchmark / baseline time per
// iteration. The median over the rounds (7 unless given, after one round of
// warming up) holds on a machine shared with other work, where any single
// figure may be off by a factor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "baseline.h"

namespace tesselo {
namespace bench {

namespace {

struct Pair {
  std::string name;
  std::string kind;
};

std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs;
  return pairs;
}

// The figures of the runs of one call, by benchmark name.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  struct Figure {
    double nsPerIteration = 0;
    std::string label;
    std::string error;
  };

  bool ReportContext(const Context& context) override {
    if (!contextPrinted_) PrintBasicContext(&std::cout, context);
    contextPrinted_ = true;
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Figure& figure = figures_[run.benchmark_name()];
      figure.label = run.report_label;
      figure.error = run.error_occurred ? run.error_message : std::string();
      figure.nsPerIteration = run.GetAdjustedRealTime() * ToNanoseconds(run.time_unit);
    }
  }

  // The figure of the last run of `name`, if it ran.
  std::optional<Figure> Take(const std::string& name) {
    auto it = figures_.find(name);
    if (it == figures_.end()) return std::nullopt;
    Figure figure = it->second;
    figures_.erase(it);
    return figure;
  }

 private:
  static double ToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }

  bool contextPrinted_ = false;
  std::map<std::string, Figure> figures_;
};

// `text` as a regular expression that matches it literally.
std::string Literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

// Runs `name` alone.
std::optional<CollectingReporter::Figure> RunOne(CollectingReporter* reporter,
                                                 const std::string& name) {
  std::string spec = "^";
  spec += Literal(name);
  spec += '$';
  benchmark::RunSpecifiedBenchmarks(reporter, spec);
  return reporter->Take(name);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether the pair's name passes --benchmark_filter (a leading '-' excludes).
bool Selected(const std::string& filter, const std::string& name) {
  if (filter.empty() || filter == "." || filter == "all") return true;
  if (filter[0] == '-') return !std::regex_search(name, std::regex(filter.substr(1)));
  return std::regex_search(name, std::regex(filter));
}

void RunPairs(int rounds) {
  CollectingReporter reporter;
  const std::string filter = benchmark::GetBenchmarkFilter();
  bool header_printed = false;
  for (const Pair& pair : Pairs()) {
    if (!Selected(filter, pair.name)) continue;
    std::vector<double> measured, baseline, ratios;
    std::string error, label;
    // Round 0 warms up (the first run in the process pays for faulting in
    // its heap) and is not counted.
    for (int round = 0; round <= rounds && error.empty(); ++round) {
      const auto base = RunOne(&reporter, pair.name + "@" + pair.kind);
      if (!base || !base->error.empty()) {
        error = base ? base->error : "did not run";
        break;
      }
      const auto run = RunOne(&reporter, pair.name);
      if (!run || !run->error.empty()) {
        error = run ? run->error : "did not run";
        break;
      }
      label = run->label;
      if (round == 0) continue;
      baseline.push_back(base->nsPerIteration);
      measured.push_back(run->nsPerIteration);
      ratios.push_back(run->nsPerIteration / base->nsPerIteration);
    }
    if (!header_printed) {
      // After the context the first run prints.
      std::printf("%-42s %14s  %-22s %14s %9s  %-17s %s\n", "benchmark", "ns/op", "baseline",
                  "ns/op", "ratio", "spread (min-max)", "rounds");
      header_printed = true;
    }
    const std::string title = label.empty() ? pair.name : pair.name + " [" + label + "]";
    if (!error.empty()) {
      std::printf("%-42s skipped: %s\n", title.c_str(), error.c_str());
      continue;
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char spread[32];
    std::snprintf(spread, sizeof(spread), "%.2f-%.2fx", *low, *high);
    std::printf("%-42s %14.1f  %-22s %14.1f %8.2fx  %-17s %zu\n", title.c_str(), Median(measured),
                pair.kind.c_str(), Median(baseline), Median(ratios), spread, ratios.size());
    std::fflush(stdout);
  }
}

std::vector<std::string>& Figures() {
  static std::vector<std::string> figures;
  return figures;
}

// Each selected benchmark of figures once, with its counters printed. A
// filter that starts with a name and "/" runs only the arguments it matches
// (one size in a process of its own: "BM_WallMemory/1000/").
void RunFigures() {
  const std::string filter = benchmark::GetBenchmarkFilter();
  benchmark::ConsoleReporter console;
  for (const std::string& name : Figures()) {
    if (filter.rfind(name + "/", 0) == 0) {
      benchmark::RunSpecifiedBenchmarks(&console, filter);
    } else if (Selected(filter, name)) {
      benchmark::RunSpecifiedBenchmarks(&console, "^" + Literal(name) + "(/.*)?$");
    }
  }
}

}  // namespace

int AddFigures(const char* name) {
  Figures().push_back(name);
  return 0;
}

int AddPair(const char* name, const char* kind) {
  Pairs().push_back({name, kind});
  return 0;
}

}  // namespace bench
}  // namespace tesselo

int main(int argc, char** argv) {
  // Our flags out, a shorter default time per run in.
  int rounds = 7;
  std::vector<char*> args = {argv[0]};
  char default_min_time[] = "--benchmark_min_time=0.2";
  args.push_back(default_min_time);
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[k] + 9));
    } else {
      args.push_back(argv[k]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  tesselo::bench::RunPairs(rounds);
  tesselo::bench::RunFigures();
  benchmark::Shutdown();
  return 0;
}
