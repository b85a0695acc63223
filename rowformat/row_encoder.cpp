// The per-row payload encoders (see row_encoder.h).
#include "rowformat/row_encoder.h"

#include <vector>

namespace RowFormat {

namespace {

// Kinds other than kJson and kCsv leave the switch and get the message encoder, so the message
// encoder is also the fallback for a value the switch does not list.
std::variant<MessageEncoder, JsonEncoder, CsvEncoder> MakeEncoder(const MiniFrad& table, Format format) {
  switch (format) {
    case Format::kJson:
      return JsonEncoder(table);
    case Format::kCsv:
      return CsvEncoder(table);
    case Format::kMessages:
      break;
  }
  return MessageEncoder(table);
}

}  // namespace

template <typename Cells>
bool CellRowEncoder<Cells>::ReadShifted(size_t col, long row, const CellShift& shift, char* buffer,
                                        CellView& cell) const {
  // Only the cell of shift.column is replaced. Every other cell is read as usual, with
  // shift.dateTimeNs passed on so that date-times move. A column index that matches no column
  // replaces nothing.
  if (static_cast<long>(col) != shift.column) return reader_.Read(col, row, buffer, cell, shift.dateTimeNs);
  // The replacement text becomes the cell. Its kind follows the column, so it is quoted and
  // escaped in a text column and written as it stands in a number column. This read never fails.
  cell = {reader_.IsTextColumn(col) ? CellKind::kText : CellKind::kNumber, shift.text};
  return true;
}

template <typename Cells>
bool CellRowEncoder<Cells>::Encode(long row, std::string& out, const CellShift& shift) const {
  StringCursor cursor(out);
  cells_.Open(cursor);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped or quoted from here
  bool read = true;
  // The loop stops at the first unreadable cell, but Close and Finish still run, so `out` then
  // holds the row up to that cell.
  for (size_t c = 0; c < reader_.Columns() && read; ++c) {
    cells_.BeforeCell(cursor, c);
    // A number is rendered straight into the output.
    char* const buffer = reader_.IsTextColumn(c) ? textBuffer : cursor.At();
    CellView cell;
    read = ReadShifted(c, row, shift, buffer, cell);
    if (read) cells_.PutCell(cursor, cell);
  }
  cells_.Close(cursor);
  cursor.Finish();
  return read;
}

template <typename Cells>
bool CellRowEncoder<Cells>::EncodeRows(long first, std::span<std::string> out) const {
  // Each output string gets its own cursor. Cells are written column by column, so every row gets
  // column c before any row gets column c + 1.
  std::vector<StringCursor> cursors(out.begin(), out.end());
  for (StringCursor& cursor : cursors) cells_.Open(cursor);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped or quoted from here
  for (size_t c = 0; c < reader_.Columns(); ++c) {
    for (StringCursor& cursor : cursors) cells_.BeforeCell(cursor, c);
    const bool textColumn = reader_.IsTextColumn(c);
    // The first lambda gives the place where row i's cell is rendered, and the second writes that
    // cell. On a failed read the function returns without Close or Finish, leaving parts of rows.
    const bool read = reader_.ReadColumn(
        c, first, cursors.size(), [&](size_t i) { return textColumn ? textBuffer : cursors[i].At(); },
        [&](size_t i, const CellView& cell) { cells_.PutCell(cursors[i], cell); });
    if (!read) return false;
  }
  for (StringCursor& cursor : cursors) {
    cells_.Close(cursor);
    cursor.Finish();
  }
  return true;
}

// These explicit instantiations match the extern declarations in the header, which the Encoder's
// variant relies on.
template class CellRowEncoder<JsonCells>;
template class CellRowEncoder<CsvCells>;

Encoder::Encoder(const MiniFrad& table, Format format) : encoder_(MakeEncoder(table, format)) {}

}  // namespace RowFormat
