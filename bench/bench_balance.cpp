// The default balance reader's cost: per recorded answer (the texts the
// readers' tests hold, tests/check/UssdRecorded.h) and over texts of many
// figures, whose cost must grow with their length and never its square.

#include <benchmark/benchmark.h>

#include <string>

#include "tests/check/UssdRecorded.h"
#include "tools/check/replies/UssdReplies.h"

namespace {

void recordedAnswers(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state)
    for (const recorded::BalanceAnswer& answer : recorded::kBalanceAnswers) {
      benchmark::DoNotOptimize(check::balanceIn(answer.text, std::nullopt));
      bytes += std::char_traits<char>::length(answer.text);
    }
  const auto answers = static_cast<int64_t>(std::size(recorded::kBalanceAnswers));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * answers);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// "1 2 3 ... N" with no currency and no word for a balance: every figure is
// judged and none is taken, the worst case for a reader that looks back.
void manyFigures(benchmark::State& state) {
  std::string text = "Info ";
  for (int i = 0; i < state.range(0); ++i) text += std::to_string(i % 1000) + " x ";
  for (auto _ : state) benchmark::DoNotOptimize(check::balanceIn(text, std::nullopt));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(recordedAnswers)->Unit(benchmark::kMicrosecond);
BENCHMARK(manyFigures)->Arg(1000)->Arg(16000)->Arg(30000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
