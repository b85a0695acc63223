// Opening a table file for the vorla subcommands (see table_file.h).
#include "vorla/table_file.h"

#include <filesystem>
#include <system_error>

namespace Vorla {

bool OpenTableFile(const std::string& path, TableFile& out, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A failing status call and a missing path both report "no such file".
  if (ec || !std::filesystem::exists(status)) {
    error = path + ": no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = path + ": not a regular file";
    return false;
  }
  // The stream is read first and the table then loads from that same stream inside `out`, because
  // the table keeps borrowing cells from it.
  if (!out.stream.Read(path)) {
    error = path + ": not a readable table file (not a valid stream)";
    return false;
  }
  if (!out.table.Load(&out.stream, true)) {
    error = path + ": the stream holds no valid table";
    return false;
  }
  return true;
}

}  // namespace Vorla
