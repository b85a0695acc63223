// Captures what the code under test writes to standard output and standard
// error (through stdio or straight to the file descriptors) while it runs.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct Captured {
  std::string out;
  std::string err;
};

// Runs `body` with file descriptors 1 and 2 redirected to temporary files and
// returns what was written to each. stdio buffers are flushed on both sides.
Captured CaptureOutput(const std::function<void()>& body);

}  // namespace testsupport
