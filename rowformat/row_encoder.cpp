// The per-row payload encoders (see row_encoder.h).
#include "rowformat/row_encoder.h"

#include <vector>

#include "rowformat/csv_field.h"
#include "rowformat/json_string.h"

namespace RowFormat {

namespace {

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

// Adds a number that the reader rendered at the write position, or a replacement text from a
// shift.
void PutNumber(StringCursor& out, std::string_view text) {
  if (text.empty()) return;
  if (text.data() == out.At()) {
    out.At() += text.size();
    return;
  }
  out.Reserve(text.size());
  out.Put(text.data(), text.size());
}

}  // namespace

template <typename Cells>
bool CellRowEncoder<Cells>::ReadShifted(size_t col, long row, const CellShift& shift, char* buffer,
                                        CellView& cell) const {
  if (static_cast<long>(col) != shift.column) return reader_.Read(col, row, buffer, cell, shift.dateTimeNs);
  cell = {reader_.IsTextColumn(col) ? CellKind::kText : CellKind::kNumber, shift.text};
  return true;
}

template <typename Cells>
bool CellRowEncoder<Cells>::Encode(long row, std::string& out, const CellShift& shift) const {
  StringCursor cursor(out);
  cells_.Open(cursor);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped or quoted from here
  bool read = true;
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
  std::vector<StringCursor> cursors(out.begin(), out.end());
  for (StringCursor& cursor : cursors) cells_.Open(cursor);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped or quoted from here
  for (size_t c = 0; c < reader_.Columns(); ++c) {
    for (StringCursor& cursor : cursors) cells_.BeforeCell(cursor, c);
    const bool textColumn = reader_.IsTextColumn(c);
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

template class CellRowEncoder<JsonCells>;
template class CellRowEncoder<CsvCells>;

JsonCells::JsonCells(const MiniFrad& table, size_t columns) : names_(table, columns, AppendJsonString) {}

void JsonCells::Open(StringCursor& out) {
  out.Reserve(1);
  out.Put('{');
}

void JsonCells::BeforeCell(StringCursor& out, size_t col) const {
  names_.Put(out, col, CellReader::kBufferSize);
}

void JsonCells::PutCell(StringCursor& out, const CellView& cell) {
  switch (cell.kind) {
    case CellKind::kNumber:
      PutNumber(out, cell.text);
      break;
    case CellKind::kText:
      out.Reserve(JsonStringRoom(cell.text.size()));
      out.At() = WriteJsonString(out.At(), cell.text);
      break;
    case CellKind::kNull:
    case CellKind::kNonFinite:
      out.Put("null", 4);
      break;
  }
}

void JsonCells::Close(StringCursor& out) {
  out.Reserve(1);
  out.Put('}');
}

void CsvCells::BeforeCell(StringCursor& out, size_t col) {
  out.Reserve(1 + CellReader::kBufferSize);
  if (col != 0) out.Put(',');
}

void CsvCells::PutCell(StringCursor& out, const CellView& cell) {
  if (cell.kind == CellKind::kText) {
    out.Reserve(CsvFieldRoom(cell.text.size()));
    out.At() = WriteCsvField(out.At(), cell.text, ',');
  } else {
    PutNumber(out, cell.text);  // a null is the empty field
  }
}

Encoder::Encoder(const MiniFrad& table, Format format) : encoder_(MakeEncoder(table, format)) {}

}  // namespace RowFormat
