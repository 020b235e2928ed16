// The receive handler's work per arrival, as its buffer grows: append the
// bytes that came in, then look for the markers (modem::MarkerScan). The
// figure at a size S is the cost per byte while the buffer grows from S to
// 2S in arrivals of 1 KB, reallocations included, as the handler pays them.
// Buffers hold flood bytes, which never contain a marker, so every arrival
// is searched. For small S many buffers are grown in one timed stretch, so
// that the clock's own cost does not count.
//
// For comparison, the same growth with a search of the whole buffer at each
// arrival, which is what the handler must not do (sizes up to 1 MB only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "modem/ReplyBuffer.h"
#include "tools/modemsim/VirtualModem.h"

namespace {

constexpr size_t kArrival = 1024;
constexpr size_t kBytesPerStretch = 8 * 1024 * 1024;
const std::string kOk = "OK\r\n";
const std::string kError = "ERROR";

const std::string& floodBytes() {
  static const std::string bytes = modemsim::VirtualModem::floodData(20 * 1024 * 1024 + kArrival);
  return bytes;
}

struct Grown {
  std::string buffer;
  modem::MarkerScan scan;
};

template <class Search>
void growFromSize(benchmark::State& state, Search search) {
  const size_t size = static_cast<size_t>(state.range(0));
  const size_t buffers = std::max<size_t>(1, kBytesPerStretch / size);
  const std::string& flood = floodBytes();
  double seconds = 0;
  double bytes = 0;
  for (auto _ : state) {
    // Buffers that already hold `size` bytes, each searched once, as after
    // the arrivals that filled them.
    std::vector<Grown> grown(buffers);
    for (Grown& g : grown) {
      g.buffer.assign(flood, 0, size);
      if (g.scan.found(g.buffer, kOk, kError)) state.SkipWithError("marker in the flood");
    }
    const auto start = std::chrono::steady_clock::now();
    for (Grown& g : grown) {
      for (size_t at = size; at < 2 * size; at += kArrival) {
        g.buffer.append(flood, at, kArrival);
        benchmark::DoNotOptimize(search(g));
      }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    bytes += static_cast<double>(buffers * size);
  }
  state.counters["ns_per_byte"] = seconds * 1e9 / bytes;
  state.counters["buffers"] = static_cast<double>(buffers);
}

void BM_MarkerScan(benchmark::State& state) {
  growFromSize(state, [](Grown& g) { return g.scan.found(g.buffer, kOk, kError); });
}

void BM_WholeBufferSearch(benchmark::State& state) {
  growFromSize(state, [](Grown& g) {
    return g.buffer.find(kOk) != std::string::npos || g.buffer.find(kError) != std::string::npos;
  });
}

// Keeps the medians of ns_per_byte by benchmark and size for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      const auto counter = run.counters.find("ns_per_byte");
      if (counter == run.counters.end()) continue;
      const std::string name = run.run_name.function_name;
      const long size = std::stol(run.run_name.args);
      medians[name][size] = counter->second.value;
    }
  }
  std::map<std::string, std::map<long, double>> medians;
};

std::string sizeText(long bytes) {
  if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MB";
  return std::to_string(bytes / 1024) + " KB";
}

}  // namespace

BENCHMARK(BM_MarkerScan)
    ->Arg(1 << 10)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->UseManualTime()
    ->MinTime(0.2)
    ->Repetitions(7)
    ->ReportAggregatesOnly();
BENCHMARK(BM_WholeBufferSearch)
    ->Arg(1 << 10)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->MinTime(0.1)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();

  const auto& scan = summary.medians["BM_MarkerScan"];
  const auto& whole = summary.medians["BM_WholeBufferSearch"];
  if (scan.empty()) return 0;
  std::printf("\n== Receive handler, append + marker search per 1 KB arrival (medians)\n");
  std::printf("%-10s %18s %26s\n", "buffer", "handler ns/byte", "whole-buffer search ns/byte");
  for (const auto& [size, ns] : scan) {
    const auto w = whole.find(size);
    if (w != whole.end())
      std::printf("%-10s %18.3f %26.3f\n", sizeText(size).c_str(), ns, w->second);
    else
      std::printf("%-10s %18.3f %26s\n", sizeText(size).c_str(), ns, "-");
  }
  const auto first = scan.begin();
  const auto last = scan.rbegin();
  std::printf("ratio %s / %s: %.2f\n", sizeText(last->first).c_str(), sizeText(first->first).c_str(),
              last->second / first->second);
  std::printf("limit: flat, a ratio near 1; a search of the whole buffer per arrival grows with the buffer, "
              "x%ld from %s to %s\n",
              last->first / first->first, sizeText(first->first).c_str(), sizeText(last->first).c_str());
  return 0;
}
