// Opening vorla import's input (see input_bytes.h).
#include "vorla/import/input_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "fileio/file_beside.h"

namespace Vorla {

InputBytes::InputBytes() = default;

InputBytes::~InputBytes() {
  // mapped_ stays null for an empty input and after a failed mmap, so only a real mapping is
  // unmapped.
  if (mapped_ != nullptr) munmap(mapped_, size_);
}

bool InputBytes::Map(int fd, size_t size) {
  // mmap refuses a zero length, so an empty input stays unmapped and View gives an empty view.
  if (size == 0) return true;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  // The hint lets the kernel read ahead; reading works the same if it is ignored, so its result is
  // not checked.
  madvise(mapped, size, MADV_SEQUENTIAL);
  mapped_ = mapped;
  size_ = size;
  return true;
}

Status InputBytes::Open(const std::string& path, const std::string& spoolBeside) {
  const bool standardInput = path == "-";
  std::error_code ec;
  if (!standardInput && std::filesystem::is_directory(path, ec)) return Failure(path, "is a directory");
  // Standard input is duplicated so that closing fd below leaves the process's own descriptor 0
  // open.
  const int fd = standardInput ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(path, std::strerror(errno));
  struct stat status {};
  // When fstat fails, the input is treated like a pipe and copied.
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const bool mapped = Map(fd, static_cast<size_t>(status.st_size));
    // errno is saved before close, which may overwrite it.
    const int mapError = errno;
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (!mapped) return Failure(path, std::string("cannot map: ") + std::strerror(mapError));
    return {};
  }
  // Not a regular file: copied beside the output, then mapped like one.
  const Status copied = Spool(fd, path, spoolBeside);
  close(fd);
  return copied;
}

Status InputBytes::Spool(int fd, const std::string& path, const std::string& spoolBeside) {
  // The copy is held in a member because the mapping made from it must live as long as this
  // object.
  spool_ = std::make_unique<AppCore::FileBeside>(spoolBeside);
  const auto cannotCopy = [&](const std::string& reason) {
    return Failure(path, "cannot copy it beside " + spoolBeside + ": " + reason);
  };
  if (const AppCore::FileResult created = spool_->Created(); !created) return cannotCopy(created.reason);
  // Each read of up to 64 KiB is written at the running offset `size`, so the copy grows in order.
  char piece[1 << 16];
  size_t size = 0;
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    // A read cut short by a signal is retried rather than failing the import.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(path, std::strerror(errno));
    if (n == 0) break;
    if (const AppCore::FileResult written = spool_->WriteAt(size, piece, static_cast<size_t>(n)); !written)
      return cannotCopy(written.reason);
    size += static_cast<size_t>(n);
  }
  // An empty pipe gives size 0, which Map accepts without mapping, so the view is empty.
  if (!Map(spool_->Descriptor(), size))
    return Failure(path, std::string("cannot map its copy: ") + std::strerror(errno));
  return {};
}

void InputBytes::Release(size_t offset, size_t n) const {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // begin is rounded up and end down, so only pages wholly inside the range go; with 4096-byte
  // pages, offset 100 and n 10000 give begin 4096 and end 8192, one page.
  const size_t begin = (offset + page - 1) / page * page;
  const size_t end = (offset + n) / page * page;
  // The test keeps madvise inside the mapping; with nothing mapped, size_ is 0 and nothing is
  // released.
  if (end > begin && end <= size_) madvise(static_cast<char*>(mapped_) + begin, end - begin, MADV_DONTNEED);
}

}  // namespace Vorla
