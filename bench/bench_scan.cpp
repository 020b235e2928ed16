// The receive handler's work per arrival, as its buffer grows: append the
// bytes that came in, then look for the markers (modem::MarkerScan). The
// figure at a size S is the cost per byte while the buffer grows from S to
// 2S in arrivals of 1 KB. The buffer's capacity is there beforehand: a
// growing string's reallocations cost a constant per byte on average
// whatever its size, and leaving them out keeps the allocator's state out
// of the figure. Buffers hold flood bytes, which never contain a marker, so
// every arrival is searched. For small S many buffers are grown in one
// timed stretch, so that the clock's own cost does not count.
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

// ns per byte of every run, by kind and buffer size. Each run is one
// repetition: the iteration counts are fixed, so there are no trial runs.
std::map<std::string, std::map<long, std::vector<double>>> g_nsPerByte;

template <class Search>
void growFromSize(benchmark::State& state, const std::string& kind, size_t size, Search search) {
  const size_t buffers = std::max<size_t>(1, kBytesPerStretch / size);
  const std::string& flood = floodBytes();
  // Room for the whole stretch, every page touched once, so that neither
  // the allocator nor first touches of fresh pages are timed.
  std::vector<Grown> grown(buffers);
  for (Grown& g : grown) g.buffer.assign(flood, 0, 2 * size);
  // Buffers that already hold `size` bytes, each searched once, as after
  // the arrivals that filled them.
  auto refill = [&] {
    for (Grown& g : grown) {
      g.buffer.resize(size);
      g.scan.reset();
      if (g.scan.found(g.buffer, kOk, kError)) state.SkipWithError("marker in the flood");
    }
  };
  auto stretch = [&] {
    for (Grown& g : grown) {
      for (size_t at = size; at < 2 * size; at += kArrival) {
        g.buffer.append(flood, at, kArrival);
        benchmark::DoNotOptimize(search(g));
      }
    }
  };
  refill();
  stretch();  // once untimed, so that the first timed stretch finds the code and data as later ones do
  double seconds = 0;
  double bytes = 0;
  for (auto _ : state) {
    refill();
    const auto start = std::chrono::steady_clock::now();
    stretch();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    seconds += took;
    bytes += static_cast<double>(buffers * size);
  }
  const double nsPerByte = seconds * 1e9 / bytes;
  state.counters["ns_per_byte"] = nsPerByte;
  state.counters["buffers"] = static_cast<double>(buffers);
  g_nsPerByte[kind][static_cast<long>(size)].push_back(nsPerByte);
}

bool handlerSearch(Grown& g) { return g.scan.found(g.buffer, kOk, kError); }

bool wholeBufferSearch(Grown& g) {
  return g.buffer.find(kOk) != std::string::npos || g.buffer.find(kError) != std::string::npos;
}

std::string sizeText(long bytes) {
  if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MB";
  return std::to_string(bytes / 1024) + " KB";
}

double medianOf(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Iterations per run: about 50 ms of timed work on this kind of machine.
const bool g_registered = [] {
  const struct {
    long size;
    int handlerIterations;
    int wholeIterations;  // 0: not run
  } sizes[] = {{1 << 10, 100, 50}, {10 << 10, 100, 20}, {100 << 10, 100, 3}, {1 << 20, 100, 1}, {10 << 20, 60, 0}};
  for (const auto& s : sizes) {
    const size_t size = static_cast<size_t>(s.size);
    benchmark::RegisterBenchmark(
        ("MarkerScan/" + std::to_string(s.size)).c_str(),
        [size](benchmark::State& state) { growFromSize(state, "handler", size, handlerSearch); })
        ->Iterations(s.handlerIterations)
        ->Repetitions(7)
        ->UseManualTime()
        ->ReportAggregatesOnly();
  }
  for (const auto& s : sizes) {
    if (s.wholeIterations == 0) continue;
    const size_t size = static_cast<size_t>(s.size);
    benchmark::RegisterBenchmark(
        ("WholeBufferSearch/" + std::to_string(s.size)).c_str(),
        [size](benchmark::State& state) { growFromSize(state, "whole", size, wholeBufferSearch); })
        ->Iterations(s.wholeIterations)
        ->Repetitions(3)
        ->UseManualTime()
        ->ReportAggregatesOnly();
  }
  return true;
}();

// The figures side by side and the ratio, printed as the program ends,
// after the benchmarks' own report.
struct Summary {
  ~Summary() {
    const auto& handler = g_nsPerByte["handler"];
    const auto& whole = g_nsPerByte["whole"];
    if (handler.empty()) return;
    std::printf("\n== Receive handler, append + marker search per 1 KB arrival (medians of %zu runs)\n",
                handler.begin()->second.size());
    std::printf("%-10s %18s %28s\n", "buffer", "handler ns/byte", "whole-buffer search ns/byte");
    for (const auto& [size, samples] : handler) {
      const auto w = whole.find(size);
      if (w != whole.end())
        std::printf("%-10s %18.3f %28.3f\n", sizeText(size).c_str(), medianOf(samples), medianOf(w->second));
      else
        std::printf("%-10s %18.3f %28s\n", sizeText(size).c_str(), medianOf(samples), "-");
    }
    const auto first = handler.begin();
    const auto last = handler.rbegin();
    std::printf("ratio %s / %s: %.2f\n", sizeText(last->first).c_str(), sizeText(first->first).c_str(),
                medianOf(last->second) / medianOf(first->second));
    std::printf(
        "limit: flat, a ratio near 1; a search of the whole buffer per arrival grows with the buffer, "
        "x%ld from %s to %s\n",
        last->first / first->first, sizeText(first->first).c_str(), sizeText(last->first).c_str());
    std::fflush(stdout);
  }
} g_summary;

}  // namespace

BENCHMARK_MAIN();
