// The command line of vorla: `vorla <import|info|head|export|stream|metadata> ...`, parsed with CLI11.
#pragma once

namespace Vorla {

// Parses `argv`, runs the chosen subcommand and returns the program's exit status. --help of
// the program and of each subcommand prints the usage to standard output (status 0); a wrong
// command line prints the reason and the usage hint to standard error (status 2).
int RunVorla(int argc, char** argv);

}  // namespace Vorla
