// The cluster options' command line (see connect_command_line.h).
#include "vorla/connect_command_line.h"

#include <string>

#include "kafka/defaults.h"

namespace Vorla {

// Each option writes into `options` by reference, so `options` must outlive the parse of
// `command`.
void AddConnectOptions(CLI::App& command, ConnectOptions& options) {
  // Only the last -b given is kept, since each one overwrites `brokers`.
  command.add_option_function<std::string>(
      "-b,--brokers", [&options](const std::string& brokers) { options.brokers = brokers; },
      std::string("Bootstrap brokers, bootstrap.servers over the settings file's (default ") +
          KafkaDefaults::kBrokers + ")");
  command.add_option("-F,--config", options.configPath,
                     "Settings file of librdkafka settings, one name=value a line (default: $VORLA_CONFIG, "
                     "else ~/.config/vorla.conf when it exists); a value ${env:NAME} or ${file:PATH} is read "
                     "from there");
  // Both options append as they are met, so that a later -z or -X overrides an earlier one.
  command
      .add_option_function<std::string>(
          "-X", [&options](const std::string& property) { options.properties.push_back(property); },
          "librdkafka setting property=value over the settings file and --brokers (repeatable; a value "
          "${env:NAME} or ${file:PATH} is read from there)")
      ->trigger_on_parse()
      ->allow_extra_args(false);
  // With trigger_on_parse, the lambda runs as each -z is met. So "-X compression.type=gzip -z lz4"
  // leaves the lz4 entry last in `properties`, and the later entry wins. A codec outside the five
  // listed is rejected by the check.
  command
      .add_option_function<std::string>(
          "-z,--compression",
          [&options](const std::string& codec) { options.properties.push_back("compression.type=" + codec); },
          "Compression codec: none, gzip, snappy, lz4 or zstd (as -X compression.type=CODEC at its place "
          "among the -X)")
      ->check(CLI::IsMember({"none", "gzip", "snappy", "lz4", "zstd"}))
      ->trigger_on_parse();
  // When the option is absent, connectTimeoutMs keeps the value it already held; no default is set
  // here.
  command.add_option("--connect-timeout", options.connectTimeoutMs,
                     "Milliseconds to wait for the cluster's first answer before giving up with the reason "
                     "(default 10000)");
  // Present sets verbose to true; absent leaves it unchanged.
  command.add_flag("--verbose", options.verbose,
                   "Show librdkafka's own log lines as they are, instead of one vorla line per problem with "
                   "repeats folded");
}

}  // namespace Vorla
