// The per-row payload encoders (see row_formats.h).
#include "rowformat/row_encoder.h"

#include <type_traits>
#include <vector>

#include "rowformat/csv_field.h"
#include "rowformat/json_string.h"
#include "text/string_cursor.h"

namespace RowFormat {

namespace {

std::variant<MessageEncoder, JsonEncoder, CsvEncoder> MakeEncoder(const MiniFrad& table,
                                                                             Format format) {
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

// Reads cell (col, row) as `shift` changes it. False as CellReader::Read.
bool ReadShifted(const CellReader& cells, size_t col, long row, const CellShift& shift, char* buffer,
                 CellView& out) {
  if (static_cast<long>(col) != shift.column) return cells.Read(col, row, buffer, out, shift.dateTimeNs);
  out = {cells.IsTextColumn(col) ? CellKind::kText : CellKind::kNumber, shift.text};
  return true;
}

// Adds a number that Read rendered at the write position, or a replacement text from a shift.
void PutNumber(StringCursor& cursor, std::string_view text) {
  if (text.empty()) return;
  if (text.data() == cursor.At()) {
    cursor.At() += text.size();
    return;
  }
  cursor.Reserve(text.size());
  cursor.Put(text.data(), text.size());
}

}  // namespace

JsonEncoder::JsonEncoder(const MiniFrad& table) : cells_(table) {
  nameEnds_.reserve(cells_.Columns());
  for (size_t c = 0; c < cells_.Columns(); ++c) {
    if (c != 0) names_.push_back(',');
    AppendJsonString(names_, table.ColNames[c]);
    names_.push_back(':');
    nameEnds_.push_back(names_.size());
  }
  names_.append(StringCursor::kStep, '\0');  // read past the last piece by PutShort
}

bool JsonEncoder::Encode(long row, std::string& out, const CellShift& shift) const {
  StringCursor cursor(out);
  cursor.Reserve(1);
  cursor.Put('{');
  bool read = true;
  for (size_t c = 0; c < nameEnds_.size() && read; ++c) read = PutCell(cursor, c, row, shift);
  cursor.Reserve(1);
  cursor.Put('}');
  cursor.Finish();
  return read;
}

bool JsonEncoder::EncodeRows(long first, std::span<std::string> out) const {
  std::vector<StringCursor> cursors(out.begin(), out.end());
  for (StringCursor& cursor : cursors) {
    cursor.Reserve(1);
    cursor.Put('{');
  }
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped from here
  for (size_t c = 0; c < nameEnds_.size(); ++c) {
    for (StringCursor& cursor : cursors) PutName(cursor, c);
    const bool textColumn = cells_.IsTextColumn(c);
    const bool read = cells_.ReadColumn(
        c, first, cursors.size(), [&](size_t i) { return textColumn ? textBuffer : cursors[i].At(); },
        [&](size_t i, const CellView& cell) { PutValue(cursors[i], cell); });
    if (!read) return false;
  }
  for (StringCursor& cursor : cursors) {
    cursor.Reserve(1);
    cursor.Put('}');
    cursor.Finish();
  }
  return true;
}

bool JsonEncoder::PutCell(StringCursor& cursor, size_t col, long row, const CellShift& shift) const {
  PutName(cursor, col);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped from here
  char* const buffer = cells_.IsTextColumn(col) ? textBuffer : cursor.At();
  CellView cell;
  if (!ReadShifted(cells_, col, row, shift, buffer, cell)) return false;
  PutValue(cursor, cell);
  return true;
}

void JsonEncoder::PutName(StringCursor& cursor, size_t col) const {
  const size_t nameStart = col == 0 ? 0 : nameEnds_[col - 1];
  const size_t nameSize = nameEnds_[col] - nameStart;
  // A number is rendered straight into the output, after the name.
  cursor.Reserve(nameSize + CellReader::kBufferSize);
  cursor.PutShort(names_.data() + nameStart, nameSize);
}

void JsonEncoder::PutValue(StringCursor& cursor, const CellView& cell) {
  switch (cell.kind) {
    case CellKind::kNumber:
      PutNumber(cursor, cell.text);
      break;
    case CellKind::kText:
      cursor.Reserve(JsonStringRoom(cell.text.size()));
      cursor.At() = WriteJsonString(cursor.At(), cell.text);
      break;
    case CellKind::kNull:
    case CellKind::kNonFinite:
      cursor.Put("null", 4);
      break;
  }
}

CsvEncoder::CsvEncoder(const MiniFrad& table) : cells_(table) {}

bool CsvEncoder::Encode(long row, std::string& out, const CellShift& shift) const {
  StringCursor cursor(out);
  bool read = true;
  for (size_t c = 0; c < cells_.Columns() && read; ++c) read = PutCell(cursor, c, row, shift);
  cursor.Finish();
  return read;
}

bool CsvEncoder::EncodeRows(long first, std::span<std::string> out) const {
  std::vector<StringCursor> cursors(out.begin(), out.end());
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is quoted from here if need be
  for (size_t c = 0; c < cells_.Columns(); ++c) {
    for (StringCursor& cursor : cursors) {
      cursor.Reserve(1 + CellReader::kBufferSize);
      if (c != 0) cursor.Put(',');
    }
    const bool textColumn = cells_.IsTextColumn(c);
    const bool read = cells_.ReadColumn(
        c, first, cursors.size(), [&](size_t i) { return textColumn ? textBuffer : cursors[i].At(); },
        [&](size_t i, const CellView& cell) { PutField(cursors[i], cell); });
    if (!read) return false;
  }
  for (StringCursor& cursor : cursors) cursor.Finish();
  return true;
}

bool CsvEncoder::PutCell(StringCursor& cursor, size_t col, long row, const CellShift& shift) const {
  cursor.Reserve(1 + CellReader::kBufferSize);
  if (col != 0) cursor.Put(',');
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is quoted from here if need be
  char* const buffer = cells_.IsTextColumn(col) ? textBuffer : cursor.At();
  CellView cell;
  if (!ReadShifted(cells_, col, row, shift, buffer, cell)) return false;
  PutField(cursor, cell);
  return true;
}

void CsvEncoder::PutField(StringCursor& cursor, const CellView& cell) {
  if (cell.kind == CellKind::kText) {
    cursor.Reserve(CsvFieldRoom(cell.text.size()));
    cursor.At() = WriteCsvField(cursor.At(), cell.text, ',');
  } else {
    PutNumber(cursor, cell.text);  // a null is the empty field
  }
}

Encoder::Encoder(const MiniFrad& table, Format format) : encoder_(MakeEncoder(table, format)) {}

// Without a shift the messages encoder takes its own unchanged path.
bool Encoder::Encode(long row, std::string& out, const CellShift* shift) const {
  return std::visit(
      [row, &out, shift](const auto& encoder) {
        if constexpr (std::is_same_v<std::decay_t<decltype(encoder)>, MessageEncoder>) {
          if (shift == nullptr) {
            encoder.Encode(row, out);
          } else {
            encoder.Encode(row, out, *shift);
          }
          return true;
        } else {
          return encoder.Encode(row, out, shift == nullptr ? CellShift{} : *shift);
        }
      },
      encoder_);
}

bool Encoder::EncodeRows(long first, std::span<std::string> out) const {
  return std::visit(
      [first, out](const auto& encoder) {
        if constexpr (std::is_same_v<std::decay_t<decltype(encoder)>, MessageEncoder>) {
          encoder.EncodeRows(first, out);
          return true;
        } else {
          return encoder.EncodeRows(first, out);
        }
      },
      encoder_);
}

}  // namespace RowFormat
