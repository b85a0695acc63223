// Row message encoding against RapidJSON's Writer building the equivalent JSON
// object from the same cells in the same run. The table has 12 columns: ints,
// doubles, floats, texts (some needing escapes, some null) and a date-time.
// Both sides reuse their output buffers, as the generator does.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "kafka/row_message.h"
#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace {

constexpr long kRows = 4096;

// Loaded once: the stream owns the cells the table borrows.
struct MixedTable {
  MixedTable() {
    std::vector<int32_t> ints(kRows), counts(kRows);
    std::vector<int64_t> bigs(kRows), times(kRows);
    std::vector<double> prices(kRows), ratios(kRows), coords(kRows);
    std::vector<float> temps(kRows), levels(kRows);
    std::vector<std::string> names(kRows), notes(kRows), urls(kRows);
    uint64_t seed = 12345;
    auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (long r = 0; r < kRows; ++r) {
      ints[r] = static_cast<int32_t>(next() >> 40) - 8000000;
      counts[r] = r % 97 == 0 ? _null_value_int : static_cast<int32_t>(r);
      bigs[r] = static_cast<int64_t>(next() >> 3);
      times[r] = 1600000000000000000 + static_cast<int64_t>(next() % 200000000000000000ull);
      prices[r] = static_cast<double>(next() % 10000000) / 100.0;
      ratios[r] = static_cast<double>(next() >> 11) * 0x1.0p-53;
      coords[r] = -180.0 + static_cast<double>(next() % 36000000) / 100000.0;
      temps[r] = static_cast<float>(next() % 10000) / 10.0f - 200.0f;
      levels[r] = static_cast<float>(next() % 1000) * 0.25f;
      names[r] = "customer " + std::to_string(next() % 100000);
      notes[r] = r % 5 == 0    ? "line one\nline \"two\""
                 : r % 13 == 0 ? testsupport::TableBuilder::NullText()
                               : "plain note text";
      urls[r] = "https://example.org/item/" + std::to_string(r);
    }
    testsupport::TableBuilder b(kRows);
    b.Int32("id", ints)
        .Int32("count", counts)
        .Int64("serial", bigs)
        .Double("price", prices)
        .Double("ratio", ratios)
        .Double("lon", coords, 8)
        .Float("temp", temps)
        .Float("level", levels)
        .Text("name", names)
        .Text("note", notes, 19)
        .Text("url", urls, 12)
        .DateTime("when", times, "yyyy-mm-dd HH:mm:ss.uss");
    b.AddRecords(stream, "bench");
    loaded = table.Load(&stream, true);
  }
  ByteStream stream{false};
  MiniFrad table;
  bool loaded = false;
};

const MixedTable& Table() {
  static MixedTable t;
  return t;
}

void BM_EncodeRowMessage(benchmark::State& state) {
  const MiniFrad& table = Table().table;
  if (!Table().loaded) return state.SkipWithError("table did not load");
  const RowMessage::Encoder encoder(table);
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
