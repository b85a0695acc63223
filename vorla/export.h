// vorla export: a table's rows as CSV (read back by vorla import to equal cells), as JSON Lines
// (strict JSON, one object per row) or as the exact messages kelvokgen publishes, one a line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class MiniFrad;

namespace Vorla {

enum class ExportFormat { kCsv, kJsonLines, kMessages };

// "csv", "jsonl" or "messages".
bool ParseExportFormat(std::string_view name, ExportFormat& out);

// Writes a header line (CSV) and every row of `table` to `out`, each row as its encoder of
// row_formats.h writes it (CSV: the csv record; JSON Lines: the json object; messages: the row
// message) followed by a line end. CSV reads back to the same value in every cell.
// False, with `error` set, when a cell cannot be read or writing fails; rows written before
// stay written.
bool ExportTable(MiniFrad& table, ExportFormat format, std::FILE* out, std::string& error);

// The subcommand: opens `path`, exports it to standard output. Returns the exit status.
int RunExport(const std::string& path, const std::string& format);

}  // namespace Vorla
