// vorla export (see export.h).
#include "vorla/export.h"

#include "rowformat/csv_field.h"
#include "rowformat/row_encoder.h"
#include "table/mini_frad.h"
#include "vorla/common/table_file.h"
#include "vorla/output.h"

namespace Vorla {

namespace {

// Output is gathered and written in pieces of about this size.
constexpr size_t kFlushSize = 1 << 20;

// The one failure for every write error; it names no row.
Failure CannotWrite() {
  return {"", "cannot write the output"};
}

}  // namespace

// Gathers the header and rows in `pending` and writes it once it reaches about 1 MiB, and again at
// the end. A row that fails to encode first writes what is pending, so earlier rows stay written.
// That write's result is not checked, and the failure names the row.
Status ExportTable(const MiniFrad& table, RowFormat::Format format, std::FILE* out) {
  std::string pending;
  std::string record;
  const RowFormat::Encoder encoder(table, format);
  if (format == RowFormat::Format::kCsv) {
    for (long c = 0; c < table.NbCols; ++c) {
      if (c != 0) pending.push_back(',');
      // Column names pass through the same CSV field rules as cells, separated by commas.
      RowFormat::AppendCsvField(pending, table.ColNames[c], ',');
    }
    pending.push_back('\n');
  }
  for (long row = 0; row < table.NbRows; ++row) {
    if (!encoder.Encode(row, record)) {
      WriteAndFlush(out, pending);
      return Failure{"", Place::Row(static_cast<uint64_t>(row)), "has a cell that cannot be read", true};
    }
    pending.append(record);
    pending.push_back('\n');
    if (pending.size() >= kFlushSize) {
      if (!WriteAndFlush(out, pending)) return CannotWrite();
      pending.clear();
    }
  }
  if (!WriteAndFlush(out, pending)) return CannotWrite();
  return {};
}

// The table is exported only if it opened. Either failure is reported under "export", and Report's
// result becomes the exit status.
int RunExport(const ExportOptions& options) {
  TableFile file;
  Status done = OpenTableFile(options.path, file);
  if (done) done = ExportTable(file.table, options.format, stdout);
  return done ? 0 : Report("export", done.Error());
}

}  // namespace Vorla
