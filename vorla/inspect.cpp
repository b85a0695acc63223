// vorla info and vorla head (see inspect.h).
#include "vorla/inspect.h"

#include <algorithm>
#include <cstdio>

#include "table/mini_frad.h"
#include "vorla/common/table_file.h"
#include "vorla/output.h"

namespace Vorla {

namespace {

// A text longer than `width` is kept whole with no blank after it, so the rest of that line shifts
// right.
void Pad(std::string& out, const std::string& text, size_t width) {
  out += text;
  out.append(width > text.size() ? width - text.size() : 0, ' ');
}

// Writes the subcommand's text to standard output; its exit status.
int Show(const char* subcommand, const std::string& text) {
  // Returns 0 when the text was written and flushed, else the status Report gives for the failure.
  return WriteAndFlush(stdout, text) ? 0 : Report(subcommand, Failure{"", "cannot write the output"});
}

}  // namespace

// The name column is as wide as the longest column name, at least 4 for the "name" header, plus 2
// blanks. For example, names "id" and "customer" give width 8, so each name takes 10 characters.
std::string DescribeTable(const MiniFrad& table) {
  std::string out = "name: " + table.Name + "\nrows: " + std::to_string(table.NbRows) +
                    "\ncolumns: " + std::to_string(table.NbCols) + "\n";
  size_t nameWidth = 4;
  for (const std::string& name : table.ColNames) nameWidth = std::max(nameWidth, name.size());
  out += "  #    ";
  Pad(out, "name", nameWidth + 2);
  out += "type        size    format\n";
  for (long c = 0; c < table.NbCols; ++c) {
    out += "  ";
    Pad(out, std::to_string(c), 5);
    Pad(out, table.ColNames[c], nameWidth + 2);
    Pad(out, column_types_lookup[table.ColTypes[c]].TypeName, 12);
    Pad(out, std::to_string(table.ColSizes[c]), 8);
    out += table.ColFormat[c].Code;
    // Trailing blanks of an empty format column are noise.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

int RunInfo(const std::string& path) {
  TableFile file;
  // A file that cannot be opened is reported under "info", and its status is returned.
  if (const Status opened = OpenTableFile(path, file); !opened) return Report("info", opened.Error());
  return Show("info", DescribeTable(file.table));
}

int RunHead(const HeadOptions& options) {
  TableFile file;
  if (const Status opened = OpenTableFile(options.path, file); !opened) return Report("head", opened.Error());
  // Rows are clamped to [-1, INT32_MAX] for LogRows' int32. For example, -5 becomes -1 (all rows)
  // and 10000000000 becomes INT32_MAX.
  const auto shown = static_cast<int32_t>(std::clamp<long>(options.rows, -1, INT32_MAX));
  return Show("head", file.table.LogRows(shown, file.table.Name, false));
}

}  // namespace Vorla
