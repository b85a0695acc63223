// Saving the table of vorla import (see table_write.h), with the table's own records
// (AddToByteStream).
#include "vorla/table_write.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

// Writes all `size` bytes at `data` to `fd`. False with errno set on failure.
bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Writes the stored-table records of `table` (the table's own writer) to `fd` as one stream
// layout, copied out of the records piece by piece rather than gathered whole first.
bool WriteStoredTable(int fd, const MiniFrad& table, const std::string& name) {
  ByteStream stream(false);
  table.AddToByteStream(stream, name);
  constexpr unsigned long kPiece = 1 << 20;
  std::vector<char> piece(kPiece);
  const unsigned long size = stream.GetStreamSize();
  for (unsigned long at = 0; at < size; at += kPiece) {
    const unsigned long n = std::min(kPiece, size - at);
    stream.GetStreamView(piece.data(), at, n);
    if (!WriteAll(fd, piece.data(), n)) return false;
  }
  return true;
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
  bool written = WriteStoredTable(fd, table, name);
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
