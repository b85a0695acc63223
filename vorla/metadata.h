// vorla metadata: what a cluster says about itself, as text for people or as one JSON document
// for scripts.
//
// Text:
//   metadata from broker 1 at 127.0.0.1:40000, controller 2
//   3 brokers:
//     broker 1 at 127.0.0.1:40000
//   1 topic:
//     topic "t" with 6 partitions:
//       partition 0, leader 1, replicas: 1,2,3, isrs: 1,2,3
// ("controller unknown" when the cluster does not say; "leader none" for a partition without
// one; a topic or partition with an error ends its line with ": " and the error's text.)
//
// JSON, on one line:
//   {"answered_by":{"id":1,"name":"127.0.0.1:40000/1"},"controller":2,
//    "brokers":[{"id":1,"host":"127.0.0.1","port":40000}],
//    "topics":[{"name":"t","error":null,"partitions":[
//      {"id":0,"leader":1,"replicas":[1,2,3],"isrs":[1,2,3],"error":null}]}]}
// with null for an unknown controller or a missing leader, and an error as librdkafka's name of
// it (e.g. "UNKNOWN_TOPIC_OR_PART").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kafka/cluster_metadata.h"
#include "vorla/connect/connect_options.h"

namespace Vorla {

std::string MetadataText(const Kafka::ClusterMetadata& metadata);
std::string MetadataJson(const Kafka::ClusterMetadata& metadata);

struct MetadataOptions {
  ConnectOptions connect;  // the settings file, --brokers, -X, -z, --connect-timeout, --verbose
  std::string topic;       // empty: every topic
  bool json = false;
};

// The subcommand: the metadata on standard output; returns the exit status (1 when the cluster
// could not be reached in time, refused the client or has no such topic, 2 for a setting that
// cannot be used).
int RunMetadata(const MetadataOptions& options);

}  // namespace Vorla
