/*
 * Captures stdout and stderr by pointing descriptors 1 and 2 at temporary files with dup2, then
 * restoring the saved copies and reading the files back. Flushing stdio on both sides of the body
 * keeps buffered text on the correct side.
 */
#include "testing/capture.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

// Redirects one descriptor into an anonymous temporary file until Finish.
class Redirect {
 public:
  explicit Redirect(int fd) : fd_(fd), file_(std::tmpfile()), saved_(dup(fd)) {
    if (file_ == nullptr || saved_ < 0) throw std::runtime_error("cannot redirect output");
    dup2(fileno(file_), fd_);
  }
  std::string Finish() {
    dup2(saved_, fd_);
    close(saved_);
    std::string text;
    // dup2 shares the file offset, so the body's writes left it at the end; it must be rewound
    // before reading.
    std::rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    std::fclose(file_);
    return text;
  }

 private:
  int fd_;
  FILE* file_;
  int saved_;
};

}  // namespace

Captured CaptureOutput(const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  Redirect out(STDOUT_FILENO);
  Redirect err(STDERR_FILENO);
  body();
  std::fflush(stdout);
  std::fflush(stderr);
  Captured result;
  result.err = err.Finish();
  result.out = out.Finish();
  return result;
}

}  // namespace testsupport
