// Making and saving the table of vorla import (see vorla_table_write.h).
//
// The records are the table's own (AddToByteStream). Temporary until the table's New and Set
// are in the library: the table is started by setting its fields as Set does.
#include "app/vorla_table_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"

namespace Vorla {

void StartTable(MiniFrad& table, const std::string& name, long rows, std::vector<std::string> names,
                std::vector<int32_t> types, std::vector<int32_t> sizes) {
  table.Clear();
  table.Name = name;
  table.Loaded = true;
  table.Backing = MiniFrad::kOwnBuffers;
  table.NbRows = rows;
  table.NbCols = static_cast<int64_t>(std::min(names.size(), types.size()));
  table.ColNames = std::move(names);
  table.ColTypes = std::move(types);
  table.ColSizes = std::move(sizes);
  table.ColFormat.assign(table.NbCols, ColumnFormat());
  table.SyncMetadata();
  table.ResizeCTile(static_cast<unsigned long>(table.NbRows * table.RowSize));
}

namespace {

// The stored-table records of `table` (the table's own writer), as one stream layout.
std::string StoredTableBytes(const MiniFrad& table, const std::string& name) {
  ByteStream stream(false);
  table.AddToByteStream(stream, name);
  std::string bytes(stream.GetStreamSize(), '\0');
  stream.GetStream(bytes.data());
  return bytes;
}

}  // namespace

bool WriteTableFile(const MiniFrad& table, const std::string& name, const std::string& path,
                    std::string& error) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = path + ": cannot create a file beside it: " + std::strerror(errno);
    return false;
  }
  const std::string bytes = StoredTableBytes(table, name);
  bool written = true;
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<size_t>(n);
  }
  const int writeErrno = errno;
  // The temporary file was made 0600; a table file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  written = written && fchmod(fd, 0666 & ~mask) == 0;
  written = (close(fd) == 0) && written;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": cannot write: " + std::strerror(written ? errno : writeErrno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace Vorla
