// The command line of vorla import.
#pragma once

#include <CLI/CLI.hpp>

#include "vorla/import/import.h"

namespace Vorla {

// Adds the subcommand to `app`, its options read into `options`.
CLI::App* AddImportCommand(CLI::App& app, ImportOptions& options);

}  // namespace Vorla
