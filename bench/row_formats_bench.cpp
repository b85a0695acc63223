// The payload encoders of vorla stream and export, per row of the shared mixed table: the row
// message, strict JSON, a CSV record and the Avro binary, in the same run, each reusing its output string as
// the stream command does. The row message encoder called directly shows what choosing the
// format at run time costs; rows encoded together show what writing a batch column by column
// gains.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/mixed_table.h"
#include "rowformat/avro_encoder.h"
#include "rowformat/avro_schema.h"
#include "rowformat/message_encoder.h"
#include "rowformat/row_encoder.h"

namespace {

using benchdata::kRows;
using benchdata::Table;

void BM_RowEncoder(benchmark::State& state, RowFormat::Format format) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowFormat::Encoder encoder(Table().table, format);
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
BENCHMARK_CAPTURE(BM_RowEncoder, messages, RowFormat::Format::kMessages);
BENCHMARK_CAPTURE(BM_RowEncoder, json, RowFormat::Format::kJson);
BENCHMARK_CAPTURE(BM_RowEncoder, csv, RowFormat::Format::kCsv);

// The Avro binary of each row under the table's derived schema, appended to a cleared string.
void BM_AvroRowEncoder(benchmark::State& state) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowFormat::AvroSchemaResult derived = RowFormat::DeriveAvroSchema(Table().table);
  if (!derived.schema) return state.SkipWithError("no Avro schema");
  const RowFormat::AvroEncoder encoder(Table().table, *derived.schema);
  std::string out;
  long row = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    if (!encoder.Encode(row, out)) return state.SkipWithError("a row did not encode");
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    row = row + 1 < kRows ? row + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AvroRowEncoder);

void BM_RowMessageEncoderDirect(benchmark::State& state) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowFormat::MessageEncoder encoder(Table().table);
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

// Rows encoded 64 at a time, as an unpaced stream encodes its batches; per row.
void BM_RowEncoderRowsTogether(benchmark::State& state, RowFormat::Format format) {
  if (!Table().loaded) return state.SkipWithError("table did not load");
  constexpr long kTogether = 64;
  static_assert(kRows % kTogether == 0);
  const RowFormat::Encoder encoder(Table().table, format);
  std::vector<std::string> out(kTogether);
  long row = 0;
  for (auto _ : state) {
    if (!encoder.EncodeRows(row, out)) return state.SkipWithError("a row did not encode");
    benchmark::DoNotOptimize(out.data());
    row = row + kTogether < kRows ? row + kTogether : 0;
  }
  state.SetItemsProcessed(state.iterations() * kTogether);
}
BENCHMARK_CAPTURE(BM_RowEncoderRowsTogether, messages, RowFormat::Format::kMessages);
BENCHMARK_CAPTURE(BM_RowEncoderRowsTogether, json, RowFormat::Format::kJson);
BENCHMARK_CAPTURE(BM_RowEncoderRowsTogether, csv, RowFormat::Format::kCsv);

}  // namespace
