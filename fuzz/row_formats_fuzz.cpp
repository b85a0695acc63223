// Arbitrary bytes loaded as a table file, then every row encoded in each of vorla's payload
// formats, one by one and in batches. Besides memory faults, the harness stops when a batch
// disagrees with its rows encoded one by one (in its bytes, or in whether the rows can be
// read), when a JSON row is not exactly one valid JSON object, or when a CSV row does not read
// back as one record of one field per column.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/loaded_tables.h"
#include "table/mini_frad.h"
#include "vorla/import/csv_reader.h"
#include "vorla/import/jsonl_reader.h"
#include "rowformat/row_encoder.h"

namespace {

// Rows times columns above which a table is skipped, for speed.
constexpr long kMaxCells = 1 << 16;
// Rows per batch: odd, so that batches end at every place of a table's rows in turn.
constexpr long kBatchRows = 5;

bool CountField(void* context, const Vorla::InputField&) {
  ++*static_cast<size_t*>(context);
  return true;
}
bool Accept(void*) {
  return true;
}

bool IsOneJsonObject(std::string_view row) {
  Vorla::JsonlColumns columns;
  size_t fields = 0;
  const Vorla::FieldSink sink{&fields, CountField, Accept};
  const Vorla::ReadResult result = Vorla::ParseJsonLines(row, columns, true, false, sink);
  return result.Ok() && result.records == 1 && row.find('\n') == std::string_view::npos;
}

// A row of one null cell is the empty line, which holds no record.
bool IsOneCsvRecord(std::string_view row, size_t columns) {
  size_t fields = 0;
  const Vorla::FieldSink sink{&fields, CountField, Accept};
  const Vorla::ReadResult result = Vorla::ParseCsv(row, ',', sink);
  if (row.empty()) return result.Ok() && result.records == 0 && columns <= 1;
  return result.Ok() && result.records == 1 && fields == columns;
}

void Exercise(const MiniFrad& table) {
  if (table.NbRows < 0 || table.NbRows > kMaxCells ||
      table.NbRows * std::max<int64_t>(table.NbCols, 1) > kMaxCells)
    return;
  const size_t columns = RowFormat::CellReader(table).Columns();
  for (const RowFormat::Format format :
       {RowFormat::Format::kMessages, RowFormat::Format::kJson, RowFormat::Format::kCsv}) {
    const RowFormat::Encoder encoder(table, format);
    std::vector<std::string> rows(static_cast<size_t>(table.NbRows));
    std::vector<bool> readable(rows.size());
    for (long row = 0; row < table.NbRows; ++row) {
      const size_t r = static_cast<size_t>(row);
      readable[r] = encoder.Encode(row, rows[r]);
      if (!readable[r]) continue;
      if (format == RowFormat::Format::kJson) FUZZ_CHECK(IsOneJsonObject(rows[r]));
      if (format == RowFormat::Format::kCsv) FUZZ_CHECK(IsOneCsvRecord(rows[r], columns));
    }
    std::vector<std::string> batch(kBatchRows);
    for (long first = 0; first < table.NbRows; first += kBatchRows) {
      const long count = std::min(kBatchRows, table.NbRows - first);
      const auto begin = readable.begin() + first;
      const bool allReadable = std::all_of(begin, begin + count, [](bool b) { return b; });
      FUZZ_CHECK(encoder.EncodeRows(first, std::span(batch.data(), static_cast<size_t>(count))) ==
                 allReadable);
      if (!allReadable) continue;
      for (long i = 0; i < count; ++i)
        FUZZ_CHECK(batch[static_cast<size_t>(i)] == rows[static_cast<size_t>(first + i)]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ForEachLoadedTable(data, size, Exercise);
  return 0;
}
