// Arbitrary bytes loaded as a table file, its Avro schema derived and every row encoded. Besides
// memory faults, the harness stops when a row's bytes do not decode under the schema to exactly
// their end (a union branch other than 0 or 1, 0 in a field without nulls, a string that is not
// UTF-8, a varint too long), or when a row is refused although CellReader reads every one of its
// cells and every text in it is valid UTF-8, or encoded although it is not.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/loaded_tables.h"
#include "rowformat/avro_encoder.h"
#include "rowformat/avro_schema.h"
#include "rowformat/cell_reader.h"
#include "rowformat/utf8.h"
#include "table/column_cells.h"
#include "table/mini_frad.h"

namespace {

// Rows times columns above which a table is skipped, for speed.
constexpr long kMaxCells = 1 << 16;

// A zig-zag varint of at most 10 bytes from the front of `in`.
bool ReadLong(std::string_view& in, int64_t& value) {
  uint64_t n = 0;
  for (int shift = 0; shift < 70 && !in.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    n |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      value = static_cast<int64_t>(n >> 1) ^ -static_cast<int64_t>(n & 1);
      return true;
    }
  }
  return false;
}

bool Skip(std::string_view& in, uint64_t bytes) {
  if (in.size() < bytes) return false;
  in.remove_prefix(bytes);
  return true;
}

// One field's value from the front of `in`, as the schema says it is written.
bool ReadField(std::string_view& in, const RowFormat::AvroField& field) {
  int64_t n;
  if (field.type == RowFormat::AvroType::kNull) return true;
  if (field.nullable) {
    if (!ReadLong(in, n) || (n != 0 && n != 1)) return false;
    if (n == 0) return true;
  }
  switch (field.type) {
    case RowFormat::AvroType::kInt:
      return ReadLong(in, n) && n >= INT32_MIN && n <= INT32_MAX;
    case RowFormat::AvroType::kLong:
    case RowFormat::AvroType::kTimestamp:
      return ReadLong(in, n);
    case RowFormat::AvroType::kFloat:
      return Skip(in, 4);
    case RowFormat::AvroType::kDouble:
      return Skip(in, 8);
    case RowFormat::AvroType::kString: {
      if (!ReadLong(in, n) || n < 0 || static_cast<uint64_t>(n) > in.size()) return false;
      const bool valid = RowFormat::IsValidUtf8(in.substr(0, static_cast<size_t>(n)));
      in.remove_prefix(static_cast<size_t>(n));
      return valid;
    }
    case RowFormat::AvroType::kNull:
      break;
  }
  return true;
}

// Whether every cell of `row` reads and every text of a text column in it is valid UTF-8.
bool RowCanBeWritten(const MiniFrad& table, const RowFormat::CellReader& reader, long row) {
  char buffer[RowFormat::CellReader::kBufferSize];
  for (size_t c = 0; c < reader.Columns(); ++c) {
    RowFormat::CellView cell;
    if (!reader.Read(c, row, buffer, cell)) return false;
    const bool text = ColumnCells::KindOf(table.ColTypes[c]) == ColumnCells::Kind::kText;
    if (text && cell.kind == RowFormat::CellKind::kText && !RowFormat::IsValidUtf8(cell.text)) return false;
  }
  return true;
}

void Exercise(const MiniFrad& table) {
  if (table.NbRows < 0 || table.NbRows > kMaxCells ||
      table.NbRows * std::max<int64_t>(table.NbCols, 1) > kMaxCells)
    return;
  const RowFormat::AvroSchemaResult derived = RowFormat::DeriveAvroSchema(table);
  if (!derived.schema) return;
  const RowFormat::AvroSchema& schema = *derived.schema;
  const RowFormat::CellReader reader(table);
  FUZZ_CHECK(schema.fields.size() == reader.Columns());
  const RowFormat::AvroEncoder encoder(table, schema);
  std::string out;
  for (long row = 0; row < table.NbRows; ++row) {
    out.clear();
    const bool encoded = encoder.Encode(row, out);
    FUZZ_CHECK(encoded == RowCanBeWritten(table, reader, row));
    if (!encoded) {
      FUZZ_CHECK(out.empty());
      continue;
    }
    std::string_view in = out;
    for (const RowFormat::AvroField& field : schema.fields) FUZZ_CHECK(ReadField(in, field));
    FUZZ_CHECK(in.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::ForEachLoadedTable(data, size, Exercise);
  return 0;
}
