// vorla import: a CSV or JSON Lines file into a table file, in memory that does not grow with
// the input. Two passes over the input, each split into pieces at record ends and shared by
// the threads: the first (first_pass.h) counts the rows, infers each column's type
// (type_inference.h) unless it is given, and sums its text bytes; the table file is then laid
// out whole beside the output (table_plan.h), and the second (second_pass.h) writes every cell
// at its place. The file is renamed over the output once complete. An input that is not a
// regular file is copied beside the output first. importer.h runs these steps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "vorla/import/input_format.h"

namespace Vorla {

struct ImportOptions {
  std::string input;  // "-": standard input
  std::string output;
  std::string name;   // table name; empty: the output file's stem
  std::string types;  // comma-separated type names or codes, one per column; empty: inferred
  std::optional<InputFormat> inputFormat;  // none: from the input's name
  char delimiter = ',';
  bool header = true;    // CSV: the first record names the columns
  bool skipBad = false;  // skip (and count) CSV records of the wrong width, lines that are no object
  unsigned threads = 0;  // 0: one per core
  // The input is split into pieces of at least this many bytes, each ending at a record end.
  size_t pieceBytes = size_t{4} << 20;
  bool progress = false;  // a progress bar on standard error
};

// The subcommand. Returns the exit status: 0 on success, 1 when the input cannot be read or
// imported or the output cannot be written (no output file is left then), 2 for invalid options.
int RunImport(const ImportOptions& options);

}  // namespace Vorla
