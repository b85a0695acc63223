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
#include <variant>

#include "rowformat/cell_reader.h"
#include "rowformat/cell_shift.h"
#include "rowformat/cell_writers.h"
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
// an optional CellShift (cell_shift.h): the row's cells changed as it says.
// EncodeRows encodes rows first, first + 1, ... into the strings of `out` as Encode encodes each
// (without a shift), but column by column: how a column's cells are written is then decided
// once per column rather than once per cell, which a processor predicts far better. It returns
// false when a row cannot be read; the strings then hold parts of rows.

// The JSON and CSV rows read each cell with a CellReader and write it as the format says; one
// loop serves both, with what differs between them in a policy of the format (cell_writers.h):
//   Open(out), Close(out)       what comes before the first cell and after the last;
//   BeforeCell(out, col)        what comes before a cell, with room made after it for a
//                               rendered number (CellReader::kBufferSize bytes);
//   PutCell(out, cell)          the cell as read.
template <typename Cells>
class CellRowEncoder {
 public:
  explicit CellRowEncoder(const MiniFrad& table) : reader_(table), cells_(table, reader_.Columns()) {}
  bool Encode(long row, std::string& out, const CellShift& shift = {}) const;
  bool EncodeRows(long first, std::span<std::string> out) const;

 private:
  // Reads cell (col, row) as `shift` changes it into `cell`, a number rendered at `buffer`.
  bool ReadShifted(size_t col, long row, const CellShift& shift, char* buffer, CellView& cell) const;

  CellReader reader_;
  Cells cells_;
};

extern template class CellRowEncoder<JsonCells>;
extern template class CellRowEncoder<CsvCells>;
using JsonEncoder = CellRowEncoder<JsonCells>;
using CsvEncoder = CellRowEncoder<CsvCells>;

// The encoder of one format, chosen at run time.
class Encoder {
 public:
  Encoder(const MiniFrad& table, Format format);
  bool Encode(long row, std::string& out, const CellShift& shift = {}) const {
    return std::visit([&](const auto& encoder) { return encoder.Encode(row, out, shift); }, encoder_);
  }
  bool EncodeRows(long first, std::span<std::string> out) const {
    return std::visit([&](const auto& encoder) { return encoder.EncodeRows(first, out); }, encoder_);
  }

 private:
  std::variant<MessageEncoder, JsonEncoder, CsvEncoder> encoder_;
};

}  // namespace RowFormat
