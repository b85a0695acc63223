// vorla metadata (see metadata.h).
#include "vorla/metadata.h"

#include <csignal>
#include <cstdio>

#include "kafka/defaults.h"
#include "rowformat/json_string.h"
#include "vorla/common/failure.h"
#include "vorla/connect/cluster_contact.h"
#include "vorla/connect/cluster_settings.h"
#include "vorla/output.h"
#include "vorla/stream/stop_signals.h"

namespace Vorla {

namespace {

// Prefix for every Report and ReportWarning in RunMetadata, so each message names the subcommand.
constexpr const char* kSubcommand = "metadata";

// "1 broker", "3 brokers".
std::string Counted(size_t count, const char* noun) {
  // Only a count of exactly 1 stays singular, so 0 gives "0 partitions".
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Joins ids with bare commas, e.g. {2,1} gives "2,1"; an empty vector gives "", so a text line
// then shows "replicas: " with nothing after it.
std::string IdList(const std::vector<int32_t>& ids) {
  std::string out;
  for (int32_t id : ids) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

// Starts with ": " itself, which is why a topic line with an error uses this tail instead of its
// own closing colon.
std::string ErrorTail(Kafka::Error error) {
  return error.IsNone() ? "" : std::string(": ") + error.Text();
}

// The broker that answered, by id and address when it is among the brokers listed.
std::string Answerer(const Kafka::ClusterMetadata& metadata) {
  // The first broker whose id equals answeredBy wins; a negative answeredBy matches none only if
  // no broker has that id.
  for (const Kafka::BrokerMetadata& broker : metadata.brokers) {
    if (broker.id == metadata.answeredBy) {
      return "broker " + std::to_string(broker.id) + " at " + broker.host + ":" + std::to_string(broker.port);
    }
  }
  // A bootstrap connection answered: librdkafka names it "ssl://host:port/bootstrap".
  std::string_view name = metadata.answeredName;
  // With no "://" the name is left as it is.
  if (const size_t scheme = name.find("://"); scheme != std::string_view::npos) name.remove_prefix(scheme + 3);
  name = name.substr(0, name.rfind('/'));
  return "bootstrap broker " + std::string(name);
}

std::string JsonIds(const std::vector<int32_t>& ids) {
  std::string out = "[";
  out += IdList(ids);
  out += ']';
  return out;
}

// Any negative value becomes null, covering an unknown controller, a missing leader and an
// answerer that is not a listed broker.
std::string JsonNumberOrNull(int32_t value) {
  return value < 0 ? "null" : std::to_string(value);
}

// Uses the error's name rather than its text, so scripts get a stable identifier.
std::string JsonError(Kafka::Error error) {
  if (error.IsNone()) return "null";
  std::string out;
  RowFormat::AppendJsonString(out, error.Name());
  return out;
}

// Also used by the text form, so a topic name there is quoted and escaped as in JSON.
std::string JsonString(std::string_view text) {
  std::string out;
  RowFormat::AppendJsonString(out, text);
  return out;
}

}  // namespace

std::string MetadataText(const Kafka::ClusterMetadata& metadata) {
  std::string out = "metadata from " + Answerer(metadata) + ", controller " +
                    (metadata.controller < 0 ? std::string("unknown") : std::to_string(metadata.controller)) + "\n";
  out += Counted(metadata.brokers.size(), "broker") + ":\n";
  for (const Kafka::BrokerMetadata& broker : metadata.brokers) {
    out += "  broker " + std::to_string(broker.id) + " at " + broker.host + ":" + std::to_string(broker.port) + "\n";
  }
  out += Counted(metadata.topics.size(), "topic") + ":\n";
  for (const Kafka::TopicMetadata& topic : metadata.topics) {
    out += "  topic " + JsonString(topic.name) + " with " + Counted(topic.partitions.size(), "partition") +
           (topic.error.IsNone() ? ":" : ErrorTail(topic.error)) + "\n";
    for (const Kafka::PartitionMetadata& p : topic.partitions) {
      out += "    partition " + std::to_string(p.id) + ", leader " +
             (p.leader < 0 ? std::string("none") : std::to_string(p.leader)) + ", replicas: " + IdList(p.replicas) +
             ", isrs: " + IdList(p.isrs) + ErrorTail(p.error) + "\n";
    }
  }
  return out;
}

std::string MetadataJson(const Kafka::ClusterMetadata& metadata) {
  // The name here is answeredName unchanged, not the shortened form Answerer prints.
  std::string out = "{\"answered_by\":{\"id\":" + JsonNumberOrNull(metadata.answeredBy) +
                    ",\"name\":" + JsonString(metadata.answeredName) +
                    "},\"controller\":" + JsonNumberOrNull(metadata.controller) + ",\"brokers\":[";
  // Empty before the first element and "," afterwards, so no element has a leading or trailing
  // comma.
  const char* separator = "";
  for (const Kafka::BrokerMetadata& broker : metadata.brokers) {
    out += separator;
    out += "{\"id\":" + std::to_string(broker.id) + ",\"host\":" + JsonString(broker.host) +
           ",\"port\":" + std::to_string(broker.port) + "}";
    separator = ",";
  }
  out += "],\"topics\":[";
  separator = "";
  for (const Kafka::TopicMetadata& topic : metadata.topics) {
    out += separator;
    out += "{\"name\":" + JsonString(topic.name) + ",\"error\":" + JsonError(topic.error) + ",\"partitions\":[";
    // Reset for each topic so its first partition has no leading comma.
    const char* inner = "";
    for (const Kafka::PartitionMetadata& p : topic.partitions) {
      out += inner;
      out += "{\"id\":" + std::to_string(p.id) + ",\"leader\":" + JsonNumberOrNull(p.leader) +
             ",\"replicas\":" + JsonIds(p.replicas) + ",\"isrs\":" + JsonIds(p.isrs) +
             ",\"error\":" + JsonError(p.error) + "}";
      inner = ",";
    }
    out += "]}";
    separator = ",";
  }
  // The one line break ends the document, so the whole JSON output is a single line.
  out += "]}\n";
  return out;
}

int RunMetadata(const MetadataOptions& options) {
  ClusterSettings cluster;
  // Settings that cannot be loaded end the run before any client is made.
  if (Status loaded = LoadClusterSettings(options.connect, SystemReferences(), cluster); !loaded) {
    return Report(kSubcommand, loaded.Error());
  }
  for (const std::string& warning : cluster.warnings) ReportWarning(kSubcommand, warning);
  const uint64_t timeoutMs = options.connect.connectTimeoutMs;
  Kafka::ClientEvents events("vorla metadata: ", options.connect.verbose);
  // Called before the read, which is given StopRequested to end early on a stop signal.
  CatchStopSignals();
  const Kafka::MetadataReading reading = Kafka::ReadClusterMetadata(
      {KafkaDefaults::kBrokers, LibrarySettings(cluster.settings), options.topic, timeoutMs}, events, StopRequested);
  // A client that could not be set up is reported separately from a cluster that could not be
  // reached.
  if (reading.setupFailed) {
    return Report(kSubcommand, ClientSetupFailed(reading.failure, cluster.settings, "client"));
  }
  const Status reached = ContactStatus(reading.contact, {BootstrapServers(cluster.settings), options.topic, timeoutMs});
  // Metadata is rendered only after the contact proves good; otherwise its error is the exit.
  if (!reached) return Report(kSubcommand, reached.Error());
  const Kafka::ClusterMetadata& metadata = reading.contact.metadata;
  const std::string text = options.json ? MetadataJson(metadata) : MetadataText(metadata);
  // The exit is 0 only when every byte was written and the flush succeeded.
  return WriteAndFlush(stdout, text) ? 0 : Report(kSubcommand, Failure("", "cannot write the output"));
}

}  // namespace Vorla
