// The Avro binary of one table row under the table's derived record schema (avro_schema.h):
// the fields in column order, each written as
//   int, long     zig-zag varint: (n << 1) ^ (n >> 63), then 7 bits a byte, low bits first,
//                 the high bit set on every byte but the last;
//   float         the 4 bytes of the IEEE float, little-endian;
//   double        the 8 bytes of the IEEE double, little-endian;
//   string        its byte length as a long, then its bytes, which must be valid UTF-8;
//   timestamp     a long: the cell's nanoseconds since 1970 divided down to micros (or millis),
//                 rounded toward the past, also before 1970;
//   null          nothing;
//   ["null", T]   the branch as a long (0 a null, written alone; 1 a value, then the value).
// No header, no schema id: a message holds the bare datum.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rowformat/avro_schema.h"
#include "rowformat/cell_shift.h"
#include "table/column_cells.h"

class MiniFrad;

namespace RowFormat {

// Why a row could not be encoded, and at which column.
struct AvroEncodeFailure {
  enum class Why {
    kUnreadable,   // the row lies outside the table, or the text outside the text heap
    kNotUtf8,      // a text cell is not valid UTF-8, which an Avro string must be
    kNullInPlain,  // a null in a column the schema holds no null for (the table changed)
    kShiftText,    // the replacement text of a shift does not read as the column's type
    kTimeRange,    // a date-time moved by a shift leaves the range of nanoseconds in int64
  };
  long column = -1;
  Why why = Why::kUnreadable;
};

// What `why` means, for a caller's message about the row and column.
const char* AvroEncodeFailureReason(AvroEncodeFailure::Why why);

// Encodes the rows of one table under `schema`, which must have been derived from that table
// (DeriveAvroSchema); how each column is read and written is found once, when the encoder is
// made. Make a new encoder after the table's columns or storage change; the table must outlive
// the encoder (the schema need not).
class AvroEncoder {
 public:
  AvroEncoder(const MiniFrad& table, const AvroSchema& schema);

  // Appends the Avro binary of row `row` to `out`, its cells changed as `shift` says (a
  // replacement text is read as the column's type: a number for int, long, float and double, a
  // text for a string). Nothing is allocated beyond `out`'s growth. False when a cell cannot be
  // written; `out` is then as it was, and `failure`, when given, says which column and why.
  bool Encode(long row, std::string& out, const CellShift& shift = {},
              AvroEncodeFailure* failure = nullptr) const;

 private:
  struct Column {
    ColumnCells cells;
    AvroType type;
    bool nullable;
  };
  // Writes cell (col, row) at the end of `out`; false (and `why`) when it cannot.
  bool PutCell(size_t col, long row, const CellShift& shift, std::string& out,
               AvroEncodeFailure::Why& why) const;
  bool PutShiftText(const Column& column, std::string_view text, std::string& out,
                    AvroEncodeFailure::Why& why) const;

  long rows_;               // rows whose stored cells can be read
  bool anyStored_ = false;  // a column has cells (the others are null in any row)
  int64_t nsPerUnit_;       // nanoseconds in one unit of a timestamp
  std::vector<Column> columns_;
};

// The zig-zag varint of `value`, written at `at` (room for 10 bytes); returns the end.
inline char* WriteAvroLong(char* at, int64_t value) {
  uint64_t n = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
  while (n >= 0x80) {
    *at++ = static_cast<char>(n | 0x80);
    n >>= 7;
  }
  *at++ = static_cast<char>(n);
  return at;
}

// `ns` nanoseconds since 1970 in units of `nsPerUnit`, rounded toward the past.
constexpr int64_t FloorDivide(int64_t ns, int64_t nsPerUnit) {
  const int64_t q = ns / nsPerUnit;
  return (ns % nsPerUnit < 0) ? q - 1 : q;
}

}  // namespace RowFormat
