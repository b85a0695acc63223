// vorla export (see export.h).
#include "vorla/export.h"

#include "vorla/csv.h"
#include "vorla/common/named_values.h"
#include "vorla/row_formats.h"
#include "vorla/common/table_file.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

// Output is gathered and written in pieces of about this size.
constexpr size_t kFlushSize = 1 << 20;

bool Flush(std::string& pending, std::FILE* out) {
  const bool written = std::fwrite(pending.data(), 1, pending.size(), out) == pending.size();
  pending.clear();
  return written;
}

RowFormat RowFormatOf(ExportFormat format) {
  switch (format) {
    case ExportFormat::kCsv:
      return RowFormat::kCsv;
    case ExportFormat::kJsonLines:
      return RowFormat::kJson;
    case ExportFormat::kMessages:
      break;
  }
  return RowFormat::kMessages;
}

}  // namespace

bool ParseExportFormat(std::string_view name, ExportFormat& out) {
  static constexpr NamedValue<ExportFormat> kFormats[] = {
      {"csv", ExportFormat::kCsv}, {"jsonl", ExportFormat::kJsonLines}, {"messages", ExportFormat::kMessages}};
  return FindNamed(name, kFormats, out);
}

bool ExportTable(MiniFrad& table, ExportFormat format, std::FILE* out, std::string& error) {
  std::string pending;
  std::string record;
  const RowEncoder encoder(table, RowFormatOf(format));
  if (format == ExportFormat::kCsv) {
    for (long c = 0; c < table.NbCols; ++c) {
      if (c != 0) pending.push_back(',');
      AppendCsvField(pending, table.ColNames[c], ',');
    }
    pending.push_back('\n');
  }
  for (long row = 0; row < table.NbRows; ++row) {
    if (!encoder.Encode(row, record)) {
      Flush(pending, out);
      error = "row " + std::to_string(row) + " has a cell that cannot be read";
      return false;
    }
    pending.append(record);
    pending.push_back('\n');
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
  if (const Status opened = OpenTableFile(path, file); !opened) return Report("export", opened.Error());
  std::string error;
  if (!ExportTable(file.table, format, stdout, error)) {
    std::fprintf(stderr, "vorla export: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace Vorla
