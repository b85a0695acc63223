// Row message encoding against RapidJSON's Writer building the equivalent JSON
// object from the same cells in the same run. The table has 12 columns: ints,
// doubles, floats, texts (some needing escapes, some null) and a date-time.
// Both sides reuse their output buffers, as the generator does.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

#include "bench/mixed_table.h"
#include "rowformat/message_encoder.h"
#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"

namespace {

using benchdata::kRows;
using benchdata::Table;

void BM_EncodeRowMessage(benchmark::State& state) {
  const MiniFrad& table = Table().table;
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowFormat::MessageEncoder encoder(table);
  std::string message;
  long row = 0;
  for (auto _ : state) {
    encoder.Encode(row, message);
    benchmark::DoNotOptimize(message.data());
    row = row + 1 < kRows ? row + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRowMessage);

// The same cells through RapidJSON: numbers by Int/Int64/Double, texts by
// String, nulls by Null, and the date-time rendered with the column's format
// (JSON has no date type, so the text is what both sides carry).
void BM_RapidJsonWriter(benchmark::State& state) {
  const MiniFrad& table = Table().table;
  if (!Table().loaded) return state.SkipWithError("table did not load");
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  long row = 0;
  for (auto _ : state) {
    buffer.Clear();
    writer.Reset(buffer);
    writer.StartObject();
    for (long c = 0; c < table.NbCols; ++c) {
      writer.Key(table.ColNames[c].data(), static_cast<rapidjson::SizeType>(table.ColNames[c].size()));
      const unsigned char* cell = table.GetCTilePtr(row, c, 0);
      switch (column_types_lookup[table.ColTypes[c]].StorageType) {
        case st_int32: {
          const auto v = LoadCell<int32_t>(cell);
          v == _null_value_int ? writer.Null() : writer.Int(v);
          break;
        }
        case st_int64: {
          const auto v = LoadCell<int64_t>(cell);
          if (table.ColTypes[c] == kDateTimeType) {
            IO_Datetimes::DateTime dt;
            dt.FromDatetime64_ns(v);
            char text[IO_Datetimes::DateTimeSpec::kMaxTextLength];
            const size_t length = table.DateTimeSpecs[c].DatetimeToChars(dt, text);
            writer.String(text, static_cast<rapidjson::SizeType>(length));
          } else {
            writer.Int64(v);
          }
          break;
        }
        case st_float: {
          const auto v = LoadCell<float>(cell);
          IsNullFloat(v) ? writer.Null() : writer.Double(v);
          break;
        }
        case st_double: {
          const auto v = LoadCell<double>(cell);
          IsNullDouble(v) ? writer.Null() : writer.Double(v);
          break;
        }
        case st_text: {
          unsigned short length = 0;
          const unsigned char* text = table.GetCMintPtr(row, c, length);
          if (IsNullText(text, length)) {
            writer.Null();
          } else {
            writer.String(reinterpret_cast<const char*>(text), length);
          }
          break;
        }
      }
    }
    writer.EndObject();
    benchmark::DoNotOptimize(buffer.GetString());
    row = row + 1 < kRows ? row + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RapidJsonWriter);

}  // namespace
