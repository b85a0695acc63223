// How a subcommand that talks to a cluster is told to reach it, as its command line reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vorla {

struct ConnectOptions {
  std::string configPath;              // -F: the settings file; empty: $VORLA_CONFIG, else the default file
  std::optional<std::string> brokers;  // --brokers: bootstrap.servers over the file's
  // -X and -z values as "name=value" (-z gzip as "compression.type=gzip"), in command-line order.
  std::vector<std::string> properties;
  uint64_t connectTimeoutMs = 10000;  // the longest wait for the cluster's first answer
  bool verbose = false;               // librdkafka's own log lines instead of vorla's
};

}  // namespace Vorla
