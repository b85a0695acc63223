// FileSizeLimit: makes growing a file fail for a test, in a way that a test
// running as root cannot bypass (unlike file permissions).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

// Lowers this process's file size limit (and ignores SIGXFSZ) while alive, so
// that growing a file beyond `bytes` fails with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

}  // namespace testsupport
