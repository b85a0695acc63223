// AppCore::Tools::OpenWebLink: the opener started with posix_spawnp, no shell.
#include "util/web_link.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace AppCore::Tools {

void OpenWebLink(const std::string& link) {
  if (link.find('\0') != std::string::npos) return;
  // The argument vector wants writable texts.
  std::string program = "xdg-open";
  std::string argument = link;
  char* const argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace AppCore::Tools
