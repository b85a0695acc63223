// vorla export: a table's rows as CSV (read back by vorla import to equal cells), as JSON Lines
// (strict JSON, one object per row) or as the exact messages kelvokgen publishes, one a line.
#pragma once

#include <cstdio>
#include <string>

#include "rowformat/format.h"
#include "vorla/common/failure.h"

class MiniFrad;

namespace Vorla {

// Writes a header line (CSV) and every row of `table` to `out`, each row as its encoder of
// rowformat/row_encoder.h writes it followed by a line end. CSV reads back to the same value in
// every cell. Fails when a cell cannot be read (at its row) or writing fails; rows written
// before stay written.
Status ExportTable(const MiniFrad& table, RowFormat::Format format, std::FILE* out);

struct ExportOptions {
  std::string path;
  RowFormat::Format format = RowFormat::Format::kCsv;
};

// The subcommand: opens the table file and exports it to standard output. Returns the exit
// status.
int RunExport(const ExportOptions& options);

}  // namespace Vorla
