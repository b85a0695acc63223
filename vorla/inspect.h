// vorla info and vorla head: what a table file holds, as text on standard output.
#pragma once

#include <string>

class MiniFrad;

namespace Vorla {

// Name, row count and one line per column: index, name, type name, size and format.
std::string DescribeTable(const MiniFrad& table);

// The subcommands, on standard output; each returns the exit status.
int RunInfo(const std::string& path);
struct HeadOptions {
  std::string path;
  long rows = 10;  // negative: all
};
// The framed dump of the first rows.
int RunHead(const HeadOptions& options);

}  // namespace Vorla
