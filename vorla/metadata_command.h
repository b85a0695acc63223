// The command line of vorla metadata.
#pragma once

#include <CLI/CLI.hpp>

#include "vorla/metadata.h"

namespace Vorla {

// Adds the subcommand to `app`, its options read into `options`.
CLI::App* AddMetadataCommand(CLI::App& app, MetadataOptions& options);

}  // namespace Vorla
