// The options of every vorla subcommand that talks to a cluster about its first contact: how
// long to wait for it, and whether librdkafka's own log lines show instead of vorla's.
#pragma once

#include <cstdint>

#include <CLI/CLI.hpp>

namespace Vorla {

void AddContactOptions(CLI::App& command, uint64_t& connectTimeoutMs, bool& verbose);

}  // namespace Vorla
