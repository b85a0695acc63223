// Cost of measuring a stream run: recording one duration in the log-linear histogram (per send
// and per delivery report), reading a percentile from it (once per second and at the end), and
// one send as StreamStats counts it (run-wide and per-second histograms, per-second rows).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vorla/stream/latency_histogram.h"
#include "vorla/stream/stream_stats.h"

namespace {

constexpr size_t kValues = 4096;  // a power of two, cycled through by the loops

// Durations up to `limit` ns, drawn log-uniformly so that every bucket range takes part.
std::vector<int64_t> Durations(int64_t limit) {
  std::mt19937_64 rng(3);
  std::vector<int64_t> values(kValues);
  for (int64_t& value : values) {
    value = static_cast<int64_t>(rng() % static_cast<uint64_t>(limit)) >> (rng() % 20);
  }
  return values;
}

// Argument: the largest duration, in ns.
void BM_Record(benchmark::State& state) {
  const std::vector<int64_t> values = Durations(state.range(0));
  Vorla::LatencyHistogram histogram;
  size_t i = 0;
  for (auto _ : state) {
    histogram.Record(values[i++ & (kValues - 1)]);
  }
  benchmark::DoNotOptimize(histogram.Count());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Record)->Arg(200)->Arg(10000000)->Arg(int64_t{1} << 62);

void BM_Percentile(benchmark::State& state) {
  Vorla::LatencyHistogram histogram;
  for (const int64_t value : Durations(10000000)) histogram.Record(value);
  for (auto _ : state) {
    benchmark::DoNotOptimize(histogram.Percentile(0.99));
  }
}
BENCHMARK(BM_Percentile);

// Sends 1 µs apart: a second closes every 10^6 sends.
void BM_StreamStatsSent(benchmark::State& state) {
  const std::vector<int64_t> lateness = Durations(10000000);
  Vorla::StreamStats stats(0);
  int64_t now = 0;
  size_t i = 0;
  for (auto _ : state) {
    stats.Sent(now, lateness[i++ & (kValues - 1)]);
    now += 1000;
  }
  benchmark::DoNotOptimize(stats.Lateness().Count());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreamStatsSent);

}  // namespace
