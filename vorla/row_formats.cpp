// The per-row payload encoders (see row_formats.h).
#include "vorla/row_formats.h"

#include <type_traits>

#include "vorla/csv.h"
#include "vorla/json.h"
#include "vorla/named_values.h"

namespace Vorla {

namespace {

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
  if (static_cast<long>(col) != shift.column) return cells.Read(col, row, buffer, out, shift.dateTimeNs);
  out = {cells.IsTextColumn(col) ? CellKind::kText : CellKind::kNumber, shift.text};
  return true;
}

}  // namespace

bool ParseRowFormat(std::string_view name, RowFormat& out) {
  static constexpr NamedValue<RowFormat> kFormats[] = {
      {"messages", RowFormat::kMessages}, {"json", RowFormat::kJson}, {"csv", RowFormat::kCsv}};
  return FindNamed(name, kFormats, out);
}

JsonRowEncoder::JsonRowEncoder(const MiniFrad& table) : cells_(table) {
  nameEnds_.reserve(cells_.Columns());
  for (size_t c = 0; c < cells_.Columns(); ++c) {
    if (c != 0) names_.push_back(',');
    AppendJsonString(names_, table.ColNames[c]);
    names_.push_back(':');
    nameEnds_.push_back(names_.size());
  }
}

bool JsonRowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift& shift) const {
  out.assign(1, '{');
  char buffer[CellReader::kBufferSize];
  CellView cell;
  size_t nameStart = 0;
  for (size_t c = 0; c < nameEnds_.size(); ++c) {
    out.append(names_, nameStart, nameEnds_[c] - nameStart);
    nameStart = nameEnds_[c];
    if (!ReadShifted(cells_, c, row, shift, buffer, cell)) return false;
    switch (cell.kind) {
      case CellKind::kNumber:
        out.append(cell.text);
        break;
      case CellKind::kText:
        AppendJsonString(out, cell.text);
        break;
      case CellKind::kNull:
      case CellKind::kNonFinite:
        out.append("null", 4);
        break;
    }
  }
  out.push_back('}');
  return true;
}

CsvRowEncoder::CsvRowEncoder(const MiniFrad& table) : cells_(table) {}

bool CsvRowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift& shift) const {
  out.clear();
  char buffer[CellReader::kBufferSize];
  CellView cell;
  for (size_t c = 0; c < cells_.Columns(); ++c) {
    if (c != 0) out.push_back(',');
    if (!ReadShifted(cells_, c, row, shift, buffer, cell)) return false;
    if (cell.kind == CellKind::kText) {
      AppendCsvField(out, cell.text, ',');
    } else {
      out.append(cell.text);  // a null is the empty field
    }
  }
  return true;
}

RowEncoder::RowEncoder(const MiniFrad& table, RowFormat format) : encoder_(MakeEncoder(table, format)) {}

// Without a shift the messages encoder takes its own unchanged path.
bool RowEncoder::Encode(long row, std::string& out, const RowMessage::CellShift* shift) const {
  return std::visit(
      [row, &out, shift](const auto& encoder) {
        if constexpr (std::is_same_v<std::decay_t<decltype(encoder)>, RowMessage::Encoder>) {
          if (shift == nullptr) {
            encoder.Encode(row, out);
          } else {
            encoder.Encode(row, out, *shift);
          }
          return true;
        } else {
          return encoder.Encode(row, out, shift == nullptr ? RowMessage::CellShift{} : *shift);
        }
      },
      encoder_);
}

}  // namespace Vorla
