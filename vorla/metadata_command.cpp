// The command line of vorla metadata (see metadata_command.h): the cluster's options as vorla
// stream takes them (connect_command_line.h), plus the topic and the output's form.
#include "vorla/metadata_command.h"

#include <string>

#include "vorla/connect_command_line.h"

namespace Vorla {

CLI::App* AddMetadataCommand(CLI::App& app, MetadataOptions& options) {
  CLI::App* command =
      app.add_subcommand("metadata", "Show a cluster's brokers and its topics' partitions, leaders and replicas");
  AddConnectOptions(*command, options.connect);
  command->add_option("-t,--topic", options.topic, "Show only this topic (default: every topic)");
  command->add_flag("--json", options.json, "Write one JSON document instead of text");
  return command;
}

}  // namespace Vorla
