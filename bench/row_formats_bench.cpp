// The payload encoders of vorla stream and export, per row of the shared mixed table: the row
// message, strict JSON and a CSV record, in the same run, each reusing its output string as
// the stream command does. The row message encoder called directly shows what choosing the
// format at run time costs.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/mixed_table.h"
#include "kafka/row_message.h"
#include "vorla/row_formats.h"

namespace {

using benchdata::kRows;
using benchdata::Table;

void BM_RowEncoder(benchmark::State& state, Vorla::RowFormat format) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const Vorla::RowEncoder encoder(Table().table, format);
  std::string out;
  long row = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    if (!encoder.Encode(row, out)) return state.SkipWithError("a row did not encode");
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    row = row + 1 < kRows ? row + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_RowEncoder, messages, Vorla::RowFormat::kMessages);
BENCHMARK_CAPTURE(BM_RowEncoder, json, Vorla::RowFormat::kJson);
BENCHMARK_CAPTURE(BM_RowEncoder, csv, Vorla::RowFormat::kCsv);

void BM_RowMessageEncoderDirect(benchmark::State& state) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowMessage::Encoder encoder(Table().table);
  std::string out;
  long row = 0;
  for (auto _ : state) {
    encoder.Encode(row, out);
    benchmark::DoNotOptimize(out.data());
    row = row + 1 < kRows ? row + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowMessageEncoderDirect);

}  // namespace
