// vorla export (see export.h).
#include "vorla/export.h"

#include <charconv>
#include <cmath>

#include "kafka/row_message.h"
#include "vorla/csv.h"
#include "vorla/json.h"
#include "vorla/table_file.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

// Output is gathered and written in pieces of about this size.
constexpr size_t kFlushSize = 1 << 20;

enum class CellKind { kNull, kNumber, kNonFinite, kText };

template <typename Number>
void NumberText(Number value, std::string& out) {
  char digits[64];
  // Shortest text that reads back to the same value.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.assign(digits, result.ptr);
}

// The text of cell (col, row) and what kind of value it is. False when the cell cannot be read.
bool RenderCell(MiniFrad& table, long col, long row, std::string& out, CellKind& kind) {
  if (table.ValueIsNull(col, row)) {
    kind = CellKind::kNull;
    return true;
  }
  const unsigned char* cell = table.GetCTilePtr(row, col, 0);
  const int32_t type = table.ColTypes[col];
  switch (column_types_lookup[type].StorageType) {
    case st_int32:
      NumberText(LoadCell<int32_t>(cell), out);
      kind = CellKind::kNumber;
      return true;
    case st_int64:
      if (type == kDateTimeType) {
        kind = CellKind::kText;
        return table.ToString(col, row, out);
      }
      NumberText(LoadCell<int64_t>(cell), out);
      kind = CellKind::kNumber;
      return true;
    case st_float: {
      const auto v = LoadCell<float>(cell);
      NumberText(v, out);
      kind = std::isfinite(v) ? CellKind::kNumber : CellKind::kNonFinite;
      return true;
    }
    case st_double: {
      const auto v = LoadCell<double>(cell);
      NumberText(v, out);
      kind = std::isfinite(v) ? CellKind::kNumber : CellKind::kNonFinite;
      return true;
    }
    case st_text:
      kind = CellKind::kText;
      return table.ToString(col, row, out);
    default:
      kind = CellKind::kNull;
      return true;
  }
}

void AppendCsvRow(MiniFrad& table, long row, std::string& out, std::string& cell, bool& ok) {
  for (long c = 0; c < table.NbCols; ++c) {
    if (c != 0) out.push_back(',');
    CellKind kind;
    if (!RenderCell(table, c, row, cell, kind)) {
      ok = false;
      return;
    }
    if (kind == CellKind::kText) {
      AppendCsvField(out, cell, ',');
    } else if (kind != CellKind::kNull) {
      out.append(cell);
    }
  }
  out.push_back('\n');
}

void AppendJsonRow(MiniFrad& table, long row, std::string& out, std::string& cell, bool& ok) {
  out.push_back('{');
  for (long c = 0; c < table.NbCols; ++c) {
    if (c != 0) out.push_back(',');
    AppendJsonString(out, table.ColNames[c]);
    out.push_back(':');
    CellKind kind;
    if (!RenderCell(table, c, row, cell, kind)) {
      ok = false;
      return;
    }
    switch (kind) {
      case CellKind::kNumber:
        out.append(cell);
        break;
      case CellKind::kText:
        AppendJsonString(out, cell);
        break;
      default:
        out.append("null");
        break;
    }
  }
  out.append("}\n");
}

bool Flush(std::string& pending, std::FILE* out) {
  const bool written = std::fwrite(pending.data(), 1, pending.size(), out) == pending.size();
  pending.clear();
  return written;
}

}  // namespace

bool ParseExportFormat(std::string_view name, ExportFormat& out) {
  if (name == "csv") {
    out = ExportFormat::kCsv;
  } else if (name == "jsonl") {
    out = ExportFormat::kJsonLines;
  } else if (name == "messages") {
    out = ExportFormat::kMessages;
  } else {
    return false;
  }
  return true;
}

bool ExportTable(MiniFrad& table, ExportFormat format, std::FILE* out, std::string& error) {
  std::string pending;
  std::string cell;
  std::string message;
  const RowMessage::Encoder encoder(table);
  if (format == ExportFormat::kCsv) {
    for (long c = 0; c < table.NbCols; ++c) {
      if (c != 0) pending.push_back(',');
      AppendCsvField(pending, table.ColNames[c], ',');
    }
    pending.push_back('\n');
  }
  for (long row = 0; row < table.NbRows; ++row) {
    bool ok = true;
    switch (format) {
      case ExportFormat::kCsv:
        AppendCsvRow(table, row, pending, cell, ok);
        break;
      case ExportFormat::kJsonLines:
        AppendJsonRow(table, row, pending, cell, ok);
        break;
      case ExportFormat::kMessages:
        encoder.Encode(row, message);
        pending.append(message);
        pending.push_back('\n');
        break;
    }
    if (!ok) {
      Flush(pending, out);
      error = "row " + std::to_string(row) + " has a cell that cannot be read";
      return false;
    }
    if (pending.size() >= kFlushSize && !Flush(pending, out)) {
      error = "cannot write the output";
      return false;
    }
  }
  if (!Flush(pending, out) || std::fflush(out) != 0) {
    error = "cannot write the output";
    return false;
  }
  return true;
}

int RunExport(const std::string& path, const std::string& formatName) {
  ExportFormat format;
  if (!ParseExportFormat(formatName, format)) {
    std::fprintf(stderr, "vorla export: unknown format '%s' (csv, jsonl or messages)\n", formatName.c_str());
    return 2;
  }
  TableFile file;
  std::string error;
  if (!OpenTableFile(path, file, error) || !ExportTable(file.table, format, stdout, error)) {
    std::fprintf(stderr, "vorla export: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace Vorla
