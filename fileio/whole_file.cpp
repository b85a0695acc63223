// Whole-file reading and all-or-nothing writing (see whole_file.h).
#include "fileio/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "fileio/char_buffer.h"

namespace AppCore {

namespace {

constexpr uint64_t kPieceSize = 1 << 20;
constexpr const char* kCreateFailure = "cannot create a file beside it";
constexpr const char* kWriteFailure = "cannot write";

// The next `n` bytes of the file from `offset`, wherever they lie.
using PieceSource = std::function<const char*(uint64_t offset, uint64_t n)>;

FileResult SystemFailure(const char* what, int error) {
  return FileResult::Failure(std::string(what) + ": " + std::strerror(error));
}

// The new file beside the target, created with O_EXCL under a name no one
// else uses, so that the kernel applies the umask to 0666 itself. Closed and
// removed when it goes out of scope, unless it was renamed into place.
class FileBeside {
 public:
  explicit FileBeside(const std::string& target) {
    static std::atomic<uint64_t> counter{0};
    const uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<uint64_t>(getpid()) << 32);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      name_ = target + "." + Suffix(seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
      fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) return;
    }
    created_ = fd_ >= 0;
  }
  ~FileBeside() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !renamed_) unlink(name_.c_str());
  }
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  int Descriptor() const { return fd_; }
  // Closes the file; false with errno set when the close reports an error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  // Renames the (closed) file to `target`; false with errno set on failure.
  bool RenameTo(const std::string& target) {
    renamed_ = std::rename(name_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  // Six characters from [0-9a-z] taken from `bits`.
  static std::string Suffix(uint64_t bits) {
    std::string text(6, '0');
    for (char& c : text) {
      c = "0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36];
      bits /= 36;
    }
    return text;
  }

  std::string name_;
  int fd_ = -1;
  bool created_ = false;
  bool renamed_ = false;
};

// Writes all `n` bytes at `data`; false with errno set on failure.
bool WriteAll(int fd, const char* data, uint64_t n) {
  while (n > 0) {
    const ssize_t written = write(fd, data, std::min<uint64_t>(n, kPieceSize));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    n -= static_cast<uint64_t>(written);
  }
  return true;
}

// The file a write to `path` lands in: a symbolic link is written through to the file it names,
// as opening it would, rather than replaced by a regular file. A dangling link is replaced.
std::string WrittenPath(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

FileResult WriteThroughFileBeside(const std::string& named, uint64_t size, const PieceSource& source) {
  if (named.empty()) return SystemFailure(kCreateFailure, ENOENT);
  const std::string path = WrittenPath(named);
  FileBeside file(path);
  if (file.Descriptor() < 0) return SystemFailure(kCreateFailure, errno);
  for (uint64_t at = 0; at < size; at += kPieceSize) {
    const uint64_t n = std::min(kPieceSize, size - at);
    if (!WriteAll(file.Descriptor(), source(at, n), n)) return SystemFailure(kWriteFailure, errno);
  }
  struct stat target {};
  if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
      fchmod(file.Descriptor(), target.st_mode & 07777) != 0)
    return SystemFailure(kWriteFailure, errno);
  if (fsync(file.Descriptor()) != 0) return SystemFailure(kWriteFailure, errno);
  if (!file.Close() || !file.RenameTo(path)) return SystemFailure(kWriteFailure, errno);
  return FileResult::Success();
}

}  // namespace

FileResult WriteFileAtomically(const std::string& path, uint64_t size, const PieceFiller& fill) {
  CharBuffer piece;
  try {
    piece.Resize(std::min(kPieceSize, size));
  } catch (const std::bad_alloc&) {
    return FileResult::Failure("out of memory");
  }
  return WriteThroughFileBeside(path, size, [&](uint64_t offset, uint64_t n) {
    fill(offset, piece.Data, n);
    return piece.Data;
  });
}

FileResult WriteFileAtomically(const std::string& path, const char* bytes, uint64_t size) {
  return WriteThroughFileBeside(path, size, [bytes](uint64_t offset, uint64_t) { return bytes + offset; });
}

}  // namespace AppCore
