// Per-row encoders of vorla's payload formats, shared by `vorla stream` (one message per row)
// and `vorla export` (one line per row), so that the two always write the same bytes:
//   messages  the row message kelvokgen publishes (MessageEncoder);
//   json      one strict JSON object: {"name":value,...} without white space, numbers as
//             numbers, texts and date-times as JSON strings, null for a null and for a number
//             that is not finite;
//   csv       one RFC 4180 record without its line end, fields in column order: a null is an
//             empty field, the empty text "", a text quoted when it must be, numbers (nan, inf
//             and -inf included) as they are.
// The JSON and CSV encoders take their cells from a CellReader (cell_reader.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rowformat/cell_reader.h"
#include "rowformat/cell_shift.h"
#include "rowformat/format.h"
#include "rowformat/message_encoder.h"
#include "text/string_cursor.h"

class MiniFrad;

namespace RowFormat {

// Each encoder serves rows of one table: the pieces that do not change from row to row (the
// escaped column names) are made once, with the encoder. Make a new encoder after the table's
// columns change; the table must outlive it. Encode replaces `out` with the row's bytes,
// rendering cells straight into it: `out` keeps its capacity, so encoding rows in a loop
// allocates nothing once it has grown. It returns false when a cell of the row cannot be read
// (a row outside the table, a text outside the text heap); `out` then holds a part of the row.
// The messages encoder writes NULL for what it cannot read and never fails. Each Encode takes
// an optional CellShift (kafka/row_message.h): the row's cells changed as it says.
// EncodeRows encodes rows first, first + 1, ... into the strings of `out` as Encode encodes each
// (without a shift), but column by column: how a column's cells are written is then decided
// once per column rather than once per cell, which a processor predicts far better. It returns
// false when a row cannot be read; the strings then hold parts of rows.

class JsonEncoder {
 public:
  explicit JsonEncoder(const MiniFrad& table);
  bool Encode(long row, std::string& out, const CellShift& shift = {}) const;
  bool EncodeRows(long first, std::span<std::string> out) const;

 private:
  // Writes the `"name":value` piece of cell (col, row); false when it cannot be read.
  bool PutCell(StringCursor& cursor, size_t col, long row, const CellShift& shift) const;
  // Writes `"name":` of column `col`, with room after it for a rendered cell.
  void PutName(StringCursor& cursor, size_t col) const;
  // Writes a cell that was read as a JSON value: a number as it was rendered, a text escaped,
  // a null or a number that is not finite as null.
  static void PutValue(StringCursor& cursor, const CellView& cell);

  CellReader cells_;
  std::string names_;             // `"name":` of each column, escaped, joined by commas; padding
  std::vector<size_t> nameEnds_;  // where each column's piece ends in names_
};

class CsvEncoder {
 public:
  explicit CsvEncoder(const MiniFrad& table);
  bool Encode(long row, std::string& out, const CellShift& shift = {}) const;
  bool EncodeRows(long first, std::span<std::string> out) const;

 private:
  // Writes cell (col, row) as a field, after the comma before it; false when it cannot be read.
  bool PutCell(StringCursor& cursor, size_t col, long row, const CellShift& shift) const;
  // Writes a cell that was read as a field: a text quoted if need be, a number as it was
  // rendered, a null as nothing.
  static void PutField(StringCursor& cursor, const CellView& cell);

  CellReader cells_;
};

// The encoder of one format, chosen at run time.
class Encoder {
 public:
  Encoder(const MiniFrad& table, Format format);
  bool Encode(long row, std::string& out) const { return Encode(row, out, nullptr); }
  bool Encode(long row, std::string& out, const CellShift& shift) const { return Encode(row, out, &shift); }
  bool EncodeRows(long first, std::span<std::string> out) const;

 private:
  bool Encode(long row, std::string& out, const CellShift* shift) const;

  std::variant<MessageEncoder, JsonEncoder, CsvEncoder> encoder_;
};

}  // namespace RowFormat
