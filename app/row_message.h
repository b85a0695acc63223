// Encoding of one table row as the text of one published message: a JSON-like
// object of "name":value pairs, one per column in column order.
#pragma once

#include <string>
#include <string_view>

class MiniFrad;

namespace RowMessage {

// Appends `text` with a backslash put before each of the bytes 0x08, 0x09,
// 0x0A, 0x0C, 0x0D, '"' and '\\' (the byte itself follows unchanged). The
// text ends at its first zero byte; nothing after it is written.
void AppendEscaped(std::string& out, std::string_view text);

// Replaces `message` with the encoding of row `row` of `table`:
//   {"name":value,...}  without white space, where value is
//   "escaped text"  for a text cell (a null text gives "NULL" quoted),
//   the cell text   for any other cell that renders (numbers, date-times,
//                   NULL for a null number),
//   NULL            when the cell does not render (no rows, no storage class,
//                   text bytes outside cMint).
// Cells are rendered straight into `message`, which keeps its capacity:
// encoding rows in a loop allocates nothing once it has grown.
void Encode(const MiniFrad& table, long row, std::string& message);

}  // namespace RowMessage
