// The Avro row encoder (see avro_encoder.h).
#include "rowformat/avro_encoder.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "rowformat/utf8.h"
#include "table/cell_bytes.h"
#include "table/column_types.h"
#include "table/mini_frad.h"

namespace RowFormat {

namespace {

// Branch indexes of a ["null", T] union, already in zig-zag form so each is one byte: index 0
// stays 0 and index 1 becomes 2.
constexpr char kNullBranch = 0;   // zig-zag of 0
constexpr char kValueBranch = 2;  // zig-zag of 1

// Ten bytes hold the longest varint WriteAvroLong can write, because 64 bits at 7 bits a byte need
// 10 bytes.
void PutLong(std::string& out, int64_t value) {
  char bytes[10];
  out.append(bytes, static_cast<size_t>(WriteAvroLong(bytes, value) - bytes));
}

// Writes `bits` low byte first, whatever the host's byte order, because the cast to char keeps the
// low 8 bits of each shift. For 1.5f the bits are 0x3FC00000, which are written as 00 00 c0 3f.
template <typename Bits>
void PutLittleEndian(std::string& out, Bits bits) {
  char bytes[sizeof(Bits)];
  for (size_t i = 0; i < sizeof(Bits); ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  out.append(bytes, sizeof(Bits));
}

void PutFloat(std::string& out, float value) {
  PutLittleEndian(out, std::bit_cast<uint32_t>(value));
}
void PutDouble(std::string& out, double value) {
  PutLittleEndian(out, std::bit_cast<uint64_t>(value));
}

// The UTF-8 check comes before any byte is written, so a refused text adds nothing. The length is
// the byte count, not a count of characters.
bool PutString(std::string& out, std::string_view text, AvroEncodeFailure::Why& why) {
  if (!IsValidUtf8(text)) {
    why = AvroEncodeFailure::Why::kNotUtf8;
    return false;
  }
  PutLong(out, static_cast<int64_t>(text.size()));
  out.append(text);
  return true;
}

// `text` read whole as a number of type Number.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  // Both checks are needed. from_chars stops at the first byte it cannot use, so "12x" reads 12
  // without an error and only the end test refuses it. A value outside Number's range, such as
  // 2147483648 for int32_t, gives result_out_of_range.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

const char* AvroEncodeFailureReason(AvroEncodeFailure::Why why) {
  switch (why) {
    case AvroEncodeFailure::Why::kUnreadable:
      return "the cell cannot be read";
    case AvroEncodeFailure::Why::kNotUtf8:
      return "the text is not valid UTF-8, which an Avro string must be";
    case AvroEncodeFailure::Why::kNullInPlain:
      return "a null where the Avro schema holds none";
    case AvroEncodeFailure::Why::kShiftText:
      return "the shifted cell does not read as the column's type";
    case AvroEncodeFailure::Why::kTimeRange:
      return "the shifted date-time lies outside the range of nanoseconds since 1970";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// A table with no cTile counts as having no readable rows. Any unit other than kMillis gets 1000
// nanoseconds a unit, which is micros.
AvroEncoder::AvroEncoder(const MiniFrad& table, const AvroSchema& schema)
    : rows_(table.cTile != nullptr ? static_cast<long>(table.NbRows) : 0),
      nsPerUnit_(schema.timeUnit == AvroTimeUnit::kMillis ? 1000000 : 1000) {
  // Only the columns that the table and the schema both describe are encoded: the least of the
  // column count (a negative count is taken as 0), the names, the types and the schema's fields.
  // Extra entries on any side are not written.
  const size_t columns = std::min({static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)),
                                   table.ColNames.size(), table.ColTypes.size(), schema.fields.size()});
  columns_.reserve(columns);
  for (size_t c = 0; c < columns; ++c) {
    columns_.push_back(
        {ColumnCells(table, static_cast<long>(c)), schema.fields[c].type, schema.fields[c].nullable});
    // Once any column has cells, Encode checks the row index against rows_. When no column has
    // cells, every row, even one past the end, encodes as nulls.
    anyStored_ = anyStored_ || columns_.back().cells.CellKind() != ColumnCells::Kind::kNone;
  }
}

bool AvroEncoder::Encode(long row, std::string& out, const CellShift& shift,
                         AvroEncodeFailure* failure) const {
  // `start` lets a failure remove every byte this row added, so `out` is left as it was on entry.
  const size_t start = out.size();
  AvroEncodeFailure::Why why = AvroEncodeFailure::Why::kUnreadable;
  size_t col = 0;
  // As CellReader reads them, columns without storage hold nulls in every row.
  bool written = !anyStored_ || (row >= 0 && row < rows_);
  // The loop's ++col runs after a failing PutCell and before the test stops the loop, so col ends
  // one past the failing column: a failure at column 2 leaves col at 3 and reports 2. A row
  // refused before any column leaves col at 0 and reports -1.
  for (; written && col < columns_.size(); ++col) written = PutCell(col, row, shift, out, why);
  if (written) return true;
  out.resize(start);
  if (failure != nullptr) *failure = {col == 0 ? -1 : static_cast<long>(col) - 1, why};
  return false;
}

bool AvroEncoder::PutCell(size_t col, long row, const CellShift& shift, std::string& out,
                          AvroEncodeFailure::Why& why) const {
  const Column& column = columns_[col];
  // A null is written as branch 0 alone. In a field the schema gives no null branch, a null cannot
  // be written and the row fails.
  const auto putNull = [&] {
    if (!column.nullable) {
      why = AvroEncodeFailure::Why::kNullInPlain;
      return false;
    }
    out += kNullBranch;
    return true;
  };
  // A plain field gets no branch, and a nullable field gets index 1 before its value.
  const auto putBranch = [&] {
    if (column.nullable) out += kValueBranch;
  };
  // A field of the null type writes nothing, whatever the cell holds.
  if (column.type == AvroType::kNull) return true;
  // The shifted column is rewritten from text without reading its cell, so even a null cell is
  // replaced and gets the value branch. When the text is refused, the branch stays in `out` until
  // Encode trims it.
  if (static_cast<long>(col) == shift.column) {
    putBranch();
    return PutShiftText(column, shift.text, out, why);
  }
  const ColumnCells& cells = column.cells;
  switch (cells.CellKind()) {
    case ColumnCells::Kind::kInt32: {
      // Avro int and long share the zig-zag encoding, so the 32-bit cell also goes through
      // PutLong. For example, -3 becomes (-6) ^ (-1) = 5, the single byte 05.
      const auto v = LoadCell<int32_t>(cells.Cell(row));
      if (v == _null_value_int) return putNull();
      putBranch();
      PutLong(out, v);
      return true;
    }
    case ColumnCells::Kind::kInt64: {
      const auto v = LoadCell<int64_t>(cells.Cell(row));
      if (v == _null_value_bigint) return putNull();
      putBranch();
      PutLong(out, v);
      return true;
    }
    case ColumnCells::Kind::kDateTime: {
      const auto v = LoadCell<int64_t>(cells.Cell(row));
      if (v == _null_value_bigint) return putNull();
      int64_t ns;
      // The move is checked for overflow before the division, so INT64_MAX - 5 moved by 6 fails
      // with kTimeRange instead of wrapping. For example, -2000 ns moved by 3000 is 1000 ns, which
      // is 1 micro, written 02.
      if (__builtin_add_overflow(v, shift.dateTimeNs, &ns)) {
        why = AvroEncodeFailure::Why::kTimeRange;
        return false;
      }
      putBranch();
      PutLong(out, FloorDivide(ns, nsPerUnit_));
      return true;
    }
    case ColumnCells::Kind::kFloat: {
      const auto v = LoadCell<float>(cells.Cell(row));
      if (IsNullFloat(v)) return putNull();
      putBranch();
      PutFloat(out, v);
      return true;
    }
    case ColumnCells::Kind::kDouble: {
      const auto v = LoadCell<double>(cells.Cell(row));
      if (IsNullDouble(v)) return putNull();
      putBranch();
      PutDouble(out, v);
      return true;
    }
    case ColumnCells::Kind::kText: {
      std::string_view text;
      switch (cells.Text(row, text)) {
        case ColumnCells::TextRead::kOutside:
          why = AvroEncodeFailure::Why::kUnreadable;
          return false;
        case ColumnCells::TextRead::kNull:
          return putNull();
        case ColumnCells::TextRead::kText:
          putBranch();
          return PutString(out, text, why);
      }
      // Reached only if Text returns a value outside its three outcomes.
      return false;
    }
    case ColumnCells::Kind::kNone:
      break;
  }
  // Reached only for a column without cells, which adds no bytes.
  return true;
}

bool AvroEncoder::PutShiftText(const Column& column, std::string_view text, std::string& out,
                               AvroEncodeFailure::Why& why) const {
  // Set before the switch so that every false below reports kShiftText, except PutString, which
  // overwrites it with kNotUtf8.
  why = AvroEncodeFailure::Why::kShiftText;
  switch (column.cells.CellKind()) {
    case ColumnCells::Kind::kInt32: {
      int32_t v;
      if (!ReadNumber(text, v)) return false;
      // No union branch is written here, because PutCell has already written it.
      PutLong(out, v);
      return true;
    }
    case ColumnCells::Kind::kInt64: {
      int64_t v;
      if (!ReadNumber(text, v)) return false;
      PutLong(out, v);
      return true;
    }
    case ColumnCells::Kind::kFloat: {
      float v;
      if (!ReadNumber(text, v)) return false;
      PutFloat(out, v);
      return true;
    }
    case ColumnCells::Kind::kDouble: {
      double v;
      if (!ReadNumber(text, v)) return false;
      PutDouble(out, v);
      return true;
    }
    case ColumnCells::Kind::kText:
      return PutString(out, text, why);
    case ColumnCells::Kind::kDateTime:  // moved by the shift's dateTimeNs, never rewritten
    case ColumnCells::Kind::kNone:
      break;
  }
  return false;
}

}  // namespace RowFormat
