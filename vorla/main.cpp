// vorla: a second program on the table library, with subcommands to import CSV into a table
// file, inspect it (info, head), export it (CSV, JSON Lines, messages) and stream it to Kafka.
#include "vorla/cli.h"

int main(int argc, char** argv) {
  return Vorla::RunVorla(argc, argv);
}
