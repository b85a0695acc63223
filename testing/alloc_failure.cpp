/*
 * Helps tests of allocation failure in two ways. A compile-time check reports whether this is an
 * AddressSanitizer build. A forked child caps RLIMIT_AS at its current VmSize plus a headroom,
 * then runs the body. The parent only waits and passes on the child's exit status, so a capped or
 * crashing body cannot bring down the test process.
 */
#include "testing/alloc_failure.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace testsupport {
namespace {

// Current virtual size of this process in bytes, from /proc/self/status.
uint64_t VirtualSize() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      uint64_t kib = 0;
      status >> kib;
      // VmSize is given in kB, so 2048 becomes 2097152 bytes.
      return kib * 1024;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace

bool AllocationFailuresReturnNull() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

int RunWithAddressSpaceLimit(uint64_t headroom, const std::function<int()>& body) {
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = VirtualSize() + headroom;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    int code = body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testsupport
