// Bounded file reads (see bounded_file.h).
#include "vorla/connect/bounded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Vorla {

namespace {

// Closes the descriptor on every return path; a failed open leaves fd negative, so nothing is
// closed.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool ReadBoundedFile(const std::string& path, size_t limit, std::string& out, std::string& why) {
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  out.clear();
  char buffer[1 << 16];
  // The loop stops only once more than `limit` bytes have been gathered, so a file of exactly
  // `limit` bytes reaches end of file and succeeds.
  while (out.size() <= limit) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    out.append(buffer, static_cast<size_t>(got));
  }
  why = "larger than " + BoundText(limit) + ", the most vorla reads";
  // `out` is emptied so that a refused file leaves no partial content behind.
  out.clear();
  return false;
}

std::string BoundText(size_t limit) {
  // Whole multiples of 2^20 read in MiB, so 1 << 20 gives "1 MiB" and 1500 gives "1500 bytes".
  if (limit % (size_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace Vorla
