// Runs another program (python3, gzip) from a test or a benchmark, without a
// shell: the arguments are passed as they are.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace testsupport {

// Runs argv[0] (found on PATH) with `argv` and waits for it. Its standard
// output goes to the file `outputPath` (created or truncated) when that is
// not empty. Returns the exit status, or -1 when it could not be started or
// did not exit normally. `usage`, when given, receives the child's resource
// use (its CPU time, which the caller's own clock does not see).
inline int RunProgram(std::vector<std::string> argv, const std::string& outputPath = "",
                      struct rusage* usage = nullptr) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outputPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  struct rusage ignored {};
  while (wait4(child, &status, 0, usage != nullptr ? usage : &ignored) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
