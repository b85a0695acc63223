// The command line of mock_broker: how many brokers, partitions and replicas, which topics, and
// which topics it serves as missing.
// Parsing is pure (no cluster, no output) so that the tests can run it over a table of argvs.
#pragma once

#include <string>
#include <vector>

// The shape of the cluster mock_broker starts. Every topic gets `partitions` partitions with
// `replication` replicas each; `topics` is never empty after a successful parse, and its first
// entry is the topic that fault commands address by default.
struct ClusterOptions {
  int brokers = 1;
  int partitions = 1;
  int replication = 1;
  std::vector<std::string> topics;
  // Topics the cluster answers as unknown (UNKNOWN_TOPIC_OR_PART) instead of creating them.
  std::vector<std::string> missingTopics;
};

// Bounds on the options: the mock runs every broker and partition in one process.
inline constexpr int kMaxBrokers = 64;
inline constexpr int kMaxPartitions = 1000;

// The options, or the reason they are unusable (`error` non-empty, `options` then unspecified).
struct ClusterOptionsResult {
  ClusterOptions options;
  std::string error;
};

// Parses mock_broker's arguments (argv without the program name):
//   [--brokers N] [--partitions P] [--replication R] [--topic NAME]... [--missing-topic NAME]...
//   [topic]
// Each option also takes the form --option=VALUE. The positional topic is one more topic, kept
// for the callers that passed it before the options existed. Without any topic the default one
// (kafka/defaults.h) is used. Rejects unknown options, missing or non-numeric values, values out
// of range, R > N, a repeated topic name (a missing topic included) and names Kafka does not allow.
ClusterOptionsResult ParseClusterOptions(const std::vector<std::string>& args);

// True for a name Kafka accepts as a topic: 1 to 249 characters of [A-Za-z0-9._-], not "." or "..".
bool IsValidTopicName(const std::string& name);
