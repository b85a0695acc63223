// The command line of vorla metadata (see metadata_command.h): the cluster's options as vorla
// stream takes them (-b, -X, --connect-timeout, --verbose), plus the topic and the output's form.
#include "vorla/metadata_command.h"

#include <string>

#include "kafka/defaults.h"
#include "vorla/contact_options.h"

namespace Vorla {

CLI::App* AddMetadataCommand(CLI::App& app, MetadataOptions& options) {
  CLI::App* command =
      app.add_subcommand("metadata", "Show a cluster's brokers and its topics' partitions, leaders and replicas");
  options.brokers = KafkaDefaults::kBrokers;
  command->add_option("-b,--brokers", options.brokers,
                      std::string("Bootstrap brokers (default ") + KafkaDefaults::kBrokers + ")");
  command->add_option("-X", options.properties, "librdkafka setting property=value (repeatable)")
      ->allow_extra_args(false);
  command->add_option("-t,--topic", options.topic, "Show only this topic (default: every topic)");
  command->add_flag("--json", options.json, "Write one JSON document instead of text");
  AddContactOptions(*command, options.connectTimeoutMs, options.verbose);
  return command;
}

}  // namespace Vorla
