// The file beside a target (see file_beside.h).
#include "fileio/file_beside.h"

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

namespace AppCore {

namespace {

constexpr const char* kCreateFailure = "cannot create a file beside it";
constexpr const char* kWriteFailure = "cannot write";
// The most one system call writes, so that a huge write reports progress in the kernel's terms.
constexpr uint64_t kMaxWrite = uint64_t{1} << 30;

FileResult SystemFailure(const char* what, int error) {
  return FileResult::Failure(std::string(what) + ": " + std::strerror(error));
}

// The file a write to `path` lands in: a symbolic link is written through to the file it names,
// as opening it would, rather than replaced by a regular file. A dangling link is replaced.
std::string WrittenPath(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

// Six characters from [0-9a-z] taken from `bits`.
std::string Suffix(uint64_t bits) {
  std::string text(6, '0');
  for (char& c : text) {
    c = "0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36];
    bits /= 36;
  }
  return text;
}

}  // namespace

// Created with O_EXCL under a fresh name, so that the kernel applies the umask to 0666 itself
// and no one else's file is ever taken over.
FileBeside::FileBeside(const std::string& target) : target_(WrittenPath(target)) {
  if (target.empty()) {
    createError_ = ENOENT;
    return;
  }
  static std::atomic<uint64_t> counter{0};
  const uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        (static_cast<uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    name_ = target_ + "." + Suffix(seed + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    fd_ = open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) createError_ = errno;
}

FileBeside::~FileBeside() {
  if (fd_ >= 0) close(fd_);
  if (createError_ == 0 && !renamed_) unlink(name_.c_str());
}

FileResult FileBeside::Created() const {
  return createError_ == 0 ? FileResult::Success() : SystemFailure(kCreateFailure, createError_);
}

FileResult FileBeside::Reserve(uint64_t size) {
  if (size > static_cast<uint64_t>(INT64_MAX)) return SystemFailure(kWriteFailure, EFBIG);
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return SystemFailure(kWriteFailure, errno);
  if (size == 0) return FileResult::Success();
  // posix_fallocate returns the error rather than setting errno.
  if (const int error = posix_fallocate(fd_, 0, static_cast<off_t>(size)); error != 0)
    return SystemFailure(kWriteFailure, error);
  return FileResult::Success();
}

FileResult FileBeside::WriteAt(uint64_t offset, const char* data, uint64_t n) {
  while (n > 0) {
    const ssize_t written = pwrite(fd_, data, std::min(n, kMaxWrite), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return SystemFailure(kWriteFailure, written == 0 ? EIO : errno);
    data += written;
    offset += static_cast<uint64_t>(written);
    n -= static_cast<uint64_t>(written);
  }
  return FileResult::Success();
}

FileResult FileBeside::Commit() {
  struct stat target {};
  if (stat(target_.c_str(), &target) == 0 && S_ISREG(target.st_mode) && fchmod(fd_, target.st_mode & 07777) != 0)
    return SystemFailure(kWriteFailure, errno);
  if (fsync(fd_) != 0) return SystemFailure(kWriteFailure, errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return SystemFailure(kWriteFailure, errno);
  if (std::rename(name_.c_str(), target_.c_str()) != 0) return SystemFailure(kWriteFailure, errno);
  renamed_ = true;
  return FileResult::Success();
}

}  // namespace AppCore
