// The settings a subcommand reaches a cluster with, assembled from the settings file, --brokers
// and each -X (or -z) in command-line order, later ones over earlier ones, every one checked
// before any connection is made. The built-in defaults are the subcommand's own and go first.
#pragma once

#include <string>
#include <vector>

#include "vorla/common/failure.h"
#include "vorla/connect/connect_options.h"
#include "vorla/connect/setting.h"
#include "vorla/connect/setting_reference.h"

namespace Vorla {

struct ClusterSettings {
  std::vector<Setting> settings;  // lowest precedence first
  // Lines for the subcommand to print as "vorla SUBCOMMAND: warning: LINE": a settings file
  // that others than its owner may read holding a secret's value, and each secret given with
  // -X as itself (command lines show in process listings).
  std::vector<std::string> warnings;
};

// Reads the settings file (settings_location.h), then takes --brokers as bootstrap.servers and
// each -X "name=value", resolving references (a -X relative ${file:} path from the current
// folder). Every setting must be one the producer library takes, and none a Java client's
// (java_settings.h). A failure is bad usage naming the setting's origin; a secret's value never
// shows in it.
Status LoadClusterSettings(const ConnectOptions& options, const ReferenceSource& source, ClusterSettings& out);

// The bootstrap servers `settings` name last, else the built-in ones (kafka/defaults.h).
std::string BootstrapServers(const std::vector<Setting>& settings);

// Each setting as "name=value", in order, as a librdkafka client takes them.
std::vector<std::string> LibrarySettings(const std::vector<Setting>& settings);

}  // namespace Vorla
