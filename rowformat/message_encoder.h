// Encoding of one table row as the text of one published message: a JSON-like
// object of "name":value pairs, one per column in column order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rowformat/cell_shift.h"
#include "rowformat/name_pieces.h"
#include "table/column_cells.h"

class MiniFrad;

namespace RowFormat {

// Appends `text` with a backslash put before each of the bytes 0x08, 0x09,
// 0x0A, 0x0C, 0x0D, '"' and '\\' (the byte itself follows unchanged). The
// text ends at its first zero byte; nothing after it is written.
void AppendMessageEscaped(std::string& out, std::string_view text);

// Encodes rows of one table. Each column's `"name":` piece is escaped once and where its cells
// lie is found once, when the encoder is made; make a new encoder after the table's columns or
// storage change. The table must outlive it.
class MessageEncoder {
 public:
  explicit MessageEncoder(const MiniFrad& table);

  // Replaces `message` with the encoding of row `row`:
  //   {"name":value,...}  without white space, where value is
  //   "escaped text"  for a text cell (a null text gives "NULL" quoted),
  //   the cell text   for any other cell that renders (numbers, date-times,
  //                   NULL for a null number),
  //   NULL            when the cell does not render (no rows, no storage class,
  //                   text bytes outside cMint).
  // The cells are changed as `shift` says. Cells are rendered straight into
  // `message`, which keeps its capacity: encoding rows in a loop allocates
  // nothing once it has grown. Always true, since whatever does not render is
  // written NULL: the result is there for the call shape all row encoders share.
  bool Encode(long row, std::string& message, const CellShift& shift = {}) const;
  // Encodes rows first, first + 1, ... into `messages`, as Encode encodes each, but column by
  // column: the way a column's cells are written is chosen once per column rather than once per
  // cell, which a processor predicts far better. Always true.
  bool EncodeRows(long first, std::span<std::string> messages) const;

 private:
  // The one encoding loop; the plain one pays nothing for shifting.
  template <bool kShifted>
  void EncodeRow(long row, std::string& message, const CellShift& shift) const;
  const MiniFrad& table_;
  std::vector<ColumnCells> columns_;
  NamePieces names_;
};

// One row of `table`, for a single use: MessageEncoder(table).Encode(row, message).
void EncodeMessage(const MiniFrad& table, long row, std::string& message);

}  // namespace RowFormat
