// Opening vorla import's input (see input_bytes.h).
#include "vorla/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Vorla {

// Only a mapping needs releasing. Read input lives in `read_`, which frees itself.
InputBytes::~InputBytes() {
  if (mapped_ != nullptr) munmap(mapped_, size_);
}

bool InputBytes::Open(const std::string& path, std::string& error) {
  std::error_code ec;
  // The directory check comes first, because open with O_RDONLY would accept a directory and the
  // failure would only show up later as a read error.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  // Only a non-empty regular file is mapped. An empty file, a pipe, a device, or a failed fstat or
  // mmap falls through to reading into `read_`.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    void* mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      madvise(mapped, static_cast<size_t>(status.st_size), MADV_SEQUENTIAL);
      mapped_ = mapped;
      size_ = static_cast<size_t>(status.st_size);
      // The mapping stays valid after the descriptor is closed.
      close(fd);
      return true;
    }
  }
  char piece[1 << 16];
  ssize_t n = 0;
  // The loop ends at end of file (0) or at an error (n < 0) and retries an interrupted read. An
  // empty file leaves `read_` empty and succeeds.
  while ((n = read(fd, piece, sizeof piece)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    read_.append(piece, static_cast<size_t>(n));
  }
  close(fd);
  if (n < 0) {
    error = path + ": read error";
    return false;
  }
  return true;
}

// The newlines are found with memchr. For example, "a\nb\n" gives 2 and "a\nb" gives 1, since a
// last line without LF is not counted.
size_t CountLineEnds(std::string_view text) {
  size_t count = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at));
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

}  // namespace Vorla
