// The options of every subcommand that reaches a cluster: -b/--brokers, -F/--config, -X,
// -z/--compression, --connect-timeout and --verbose.
#pragma once

#include <CLI/CLI.hpp>

#include "vorla/connect/connect_options.h"

namespace Vorla {

// Adds the options to `command`, read into `options`. -X and -z are taken in command-line order,
// -z CODEC as "compression.type=CODEC".
void AddConnectOptions(CLI::App& command, ConnectOptions& options);

}  // namespace Vorla
