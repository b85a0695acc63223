// The per-row payload encoders (see row_formats.h).
#include "vorla/row_formats.h"

#include <type_traits>

#include "text/string_cursor.h"
#include "vorla/csv.h"
#include "vorla/json.h"
#include "vorla/named_values.h"

namespace Vorla {

namespace {

// Any format other than JSON or CSV, messages included, gets the messages encoder.
std::variant<RowMessage::Encoder, JsonRowEncoder, CsvRowEncoder> MakeEncoder(const MiniFrad& table,
                                                                             RowFormat format) {
  switch (format) {
    case RowFormat::kJson:
      return JsonRowEncoder(table);
    case RowFormat::kCsv:
      return CsvRowEncoder(table);
    case RowFormat::kMessages:
      break;
  }
  return RowMessage::Encoder(table);
}

// Reads cell (col, row) as `shift` changes it. False as CellReader::Read.
bool ReadShifted(const CellReader& cells, size_t col, long row, const RowMessage::CellShift& shift, char* buffer,
                 CellView& out) {
  // Only the shifted column is replaced; a negative shift column never equals a column index, so
  // every cell is read normally.
  if (static_cast<long>(col) != shift.column) return cells.Read(col, row, buffer, out, shift.dateTimeNs);
  // The replacement takes the column's kind, so a text column's replacement is escaped or quoted
  // while a number column's is written as it is.
  out = {cells.IsTextColumn(col) ? CellKind::kText : CellKind::kNumber, shift.text};
  return true;
}

// Adds a number that Read rendered at the write position, or a replacement text from a shift.
void PutNumber(StringCursor& cursor, std::string_view text) {
  if (text.empty()) return;
  // When Read rendered the number straight at the write position, the bytes are already in place
  // and only the position moves forward.
  if (text.data() == cursor.At()) {
    cursor.At() += text.size();
    return;
  }
  // Otherwise the text lives elsewhere, in a shift or a static string, and is copied.
  cursor.Reserve(text.size());
  cursor.Put(text.data(), text.size());
}

}  // namespace

bool ParseRowFormat(std::string_view name, RowFormat& out) {
  static constexpr NamedValue<RowFormat> kFormats[] = {
      {"messages", RowFormat::kMessages}, {"json", RowFormat::kJson}, {"csv", RowFormat::kCsv}};
  return FindNamed(name, kFormats, out);
}

JsonRowEncoder::JsonRowEncoder(const MiniFrad& table) : cells_(table) {
  // Each piece is `"name":` with a comma before all but the first, and nameEnds_ records where
  // each ends; columns a and b give `"a":,"b":` with ends 4 and 9.
  nameEnds_.reserve(cells_.Columns());
  for (size_t c = 0; c < cells_.Columns(); ++c) {
    if (c != 0) names_.push_back(',');
    AppendJsonString(names_, table.ColNames[c]);
    names_.push_back(':');
    nameEnds_.push_back(names_.size());
  }
  // Appended after the ends are recorded, so no piece includes the padding.
  names_.append(StringCursor::kStep, '\0');  // read past the last piece by PutShort
}

bool JsonRowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift& shift) const {
  StringCursor cursor(out);
  cursor.Reserve(1);
  cursor.Put('{');
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is escaped from here
  CellView cell;
  size_t nameStart = 0;
  bool read = true;
  // The first unreadable cell stops the loop, but the object is still closed and the output
  // finished before false is returned.
  for (size_t c = 0; c < nameEnds_.size() && read; ++c) {
    const size_t nameSize = nameEnds_[c] - nameStart;
    // A number is rendered straight into the output, after the name.
    cursor.Reserve(nameSize + CellReader::kBufferSize);
    cursor.PutShort(names_.data() + nameStart, nameSize);
    nameStart = nameEnds_[c];
    // Text is read into a separate buffer because escaping can lengthen it and cannot be done in
    // place; numbers are rendered directly into the output.
    char* const buffer = cells_.IsTextColumn(c) ? textBuffer : cursor.At();
    read = ReadShifted(cells_, c, row, shift, buffer, cell);
    if (!read) break;
    switch (cell.kind) {
      case CellKind::kNumber:
        PutNumber(cursor, cell.text);
        break;
      case CellKind::kText:
        // Room for the longest possible escaping is reserved before WriteJsonString, which returns
        // the new end.
        cursor.Reserve(JsonStringRoom(cell.text.size()));
        cursor.At() = WriteJsonString(cursor.At(), cell.text);
        break;
      case CellKind::kNull:
      case CellKind::kNonFinite:
        // JSON has no NaN or infinity literals, so non-finite numbers become null like missing
        // cells.
        cursor.Put("null", 4);
        break;
    }
  }
  cursor.Reserve(1);
  cursor.Put('}');
  cursor.Finish();
  return read;
}

CsvRowEncoder::CsvRowEncoder(const MiniFrad& table) : cells_(table) {}

bool CsvRowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift& shift) const {
  StringCursor cursor(out);
  char textBuffer[CellReader::kBufferSize];  // a date-time, which is quoted from here if need be
  CellView cell;
  bool read = true;
  for (size_t c = 0; c < cells_.Columns() && read; ++c) {
    // One byte is reserved for the comma, plus room for a number rendered in place.
    cursor.Reserve(1 + CellReader::kBufferSize);
    if (c != 0) cursor.Put(',');
    char* const buffer = cells_.IsTextColumn(c) ? textBuffer : cursor.At();
    read = ReadShifted(cells_, c, row, shift, buffer, cell);
    if (!read) break;
    if (cell.kind == CellKind::kText) {
      cursor.Reserve(CsvFieldRoom(cell.text.size()));
      // WriteCsvField quotes the field only when the comma delimiter or another special character
      // requires it.
      cursor.At() = WriteCsvField(cursor.At(), cell.text, ',');
    } else {
      PutNumber(cursor, cell.text);  // a null is the empty field
    }
  }
  cursor.Finish();
  return read;
}

RowEncoder::RowEncoder(const MiniFrad& table, RowFormat format) : encoder_(MakeEncoder(table, format)) {}

// Without a shift the messages encoder takes its own unchanged path.
bool RowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift* shift) const {
  return std::visit(
      [row, &out, shift](const auto& encoder) {
        // The messages encoder's Encode returns nothing, so this branch always reports success.
        if constexpr (std::is_same_v<std::decay_t<decltype(encoder)>, RowMessage::Encoder>) {
          if (shift == nullptr) {
            encoder.Encode(row, out);
          } else {
            encoder.Encode(row, out, *shift);
          }
          return true;
        } else {
          // The JSON and CSV encoders always take a shift, so a missing one becomes a default
          // CellShift.
          return encoder.Encode(row, out, shift == nullptr ? RowMessage::CellShift{} : *shift);
        }
      },
      encoder_);
}

}  // namespace Vorla
