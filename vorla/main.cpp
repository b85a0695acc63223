// vorla: a second program on the table library, with subcommands to import CSV into a table
// file, inspect it (info, head), export it (CSV, JSON Lines, messages) and stream it to Kafka.
#include <csignal>
#include <cstdio>
#include <exception>

#include "vorla/cli.h"

int main(int argc, char** argv) {
  // Past the file size limit a write then fails with EFBIG, reported like a full disk,
  // instead of the signal ending the program with the output half written.
  std::signal(SIGXFSZ, SIG_IGN);
  // Each subcommand reports its own failures; whatever still escapes (while the command line
  // is being set up) ends the program with one line, never with a crash.
  try {
    return Vorla::RunVorla(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorla: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vorla: an unexpected failure\n");
  }
  return 1;
}
