// The command line of vorla stream.
#pragma once

#include <CLI/CLI.hpp>

#include "vorla/stream/stream.h"

namespace Vorla {

// Adds the subcommand to `app`, its options read into `options`.
CLI::App* AddStreamCommand(CLI::App& app, StreamOptions& options);

}  // namespace Vorla
