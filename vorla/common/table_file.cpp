// Opening a table file for the vorla subcommands (see table_file.h).
#include "vorla/common/table_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Vorla {

// Checks run cheapest first: the path's status, its type, reading the stream, then loading the
// table. The first problem found is returned with the path as `what`.
Status OpenTableFile(const std::string& path, TableFile& out) {
  const auto refuse = [&path](const char* why) { return Failure{path, why}; };
  std::error_code ec;
  // The error_code overload keeps a path that cannot be examined from throwing; it is reported as
  // "no such file".
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return refuse("no such file");
  if (!std::filesystem::is_regular_file(status)) return refuse("not a regular file");
  if (!out.stream.ReadFile(path)) return refuse("not a readable table file (not a valid stream)");
  if (!out.table.Load(&out.stream, true)) return refuse("the stream holds no valid table");
  return {};
}

Status FindColumn(const MiniFrad& table, std::string_view name, const std::string& option, long& column) {
  // The search is bounded by the smaller of NbCols and the names list, so neither a short name
  // list nor a short column count is read past its end.
  const long columns = std::min(static_cast<long>(table.NbCols), static_cast<long>(table.ColNames.size()));
  for (long c = 0; c < columns; ++c) {
    if (table.ColNames[c] == name) {
      column = c;
      return {};
    }
  }
  // Only the option as given and the wanted name appear in the message, not the file.
  return BadUsage(option, "no column named '" + std::string(name) + "'");
}

}  // namespace Vorla
