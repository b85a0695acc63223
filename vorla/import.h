// vorla import: a CSV file into a table file. Column types are inferred from all values
// (infer.h) unless given; the table is built in memory and written with the table's
// stream writer to a temporary file beside the output, renamed into place when complete.
#pragma once

#include <string>

namespace Vorla {

struct ImportOptions {
  std::string input;
  std::string output;
  std::string name;   // table name; empty: the output file's stem
  std::string types;  // comma-separated type names or codes, one per column; empty: inferred
  char delimiter = ',';
  bool header = true;     // the first record names the columns
  bool progress = false;  // a progress bar on standard error
};

// The subcommand. Returns the exit status: 0 on success, 1 when the input cannot be read or
// imported or the output cannot be written (no output file is left then), 2 for invalid options.
int RunImport(const ImportOptions& options);

}  // namespace Vorla
