// What a Kafka cluster says about itself, as plain values: its brokers, its controller and its
// topics' partitions with their leaders and replicas; and the first contact with a cluster, which
// asks for that in short steps until it answers, refuses the client or a deadline passes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kafka/client_events.h"
#include "kafka/producer.h"

struct rd_kafka_s;
struct rd_kafka_topic_s;

namespace Kafka {

struct BrokerMetadata {
  int32_t id = 0;
  std::string host;
  int port = 0;
};

struct PartitionMetadata {
  int32_t id = 0;
  int32_t leader = -1;  // -1: none
  std::vector<int32_t> replicas;
  std::vector<int32_t> isrs;  // the in-sync replicas
  Error error;
};

struct TopicMetadata {
  std::string name;
  Error error;  // e.g. UNKNOWN_TOPIC_OR_PART
  std::vector<PartitionMetadata> partitions;
};

struct ClusterMetadata {
  int32_t answeredBy = -1;   // the id of the broker that answered
  std::string answeredName;  // its name as the client knows it, e.g. "127.0.0.1:9092/1"
  int32_t controller = -1;   // -1: not known
  std::vector<BrokerMetadata> brokers;
  std::vector<TopicMetadata> topics;
};

// How a first contact with the cluster ended.
struct ClusterContact {
  enum class Outcome {
    kAnswered,      // the cluster answered, and has the topic asked for
    kUnreachable,   // no broker answered before the deadline
    kRefused,       // a broker refused the client: authentication or TLS
    kUnknownTopic,  // the cluster answered without the topic asked for (see `metadata`)
    kStopped,       // the caller's stop request came first
  };
  Outcome outcome = Outcome::kUnreachable;
  ClusterMetadata metadata;  // with kAnswered and kUnknownTopic
  Error topicError;          // with kUnknownTopic: why the cluster has no such topic
  ClientProblem problem;     // with kRefused: the refusal; with kUnreachable: the latest problem
  bool problemKnown = false; // with kUnreachable: whether any problem was reported
};

// Asks `client` for the metadata of `topic` (null: every topic) in steps of at most 200 ms until
// `timeoutMs` passes, serving error events into `events` between steps; stops at once on a
// refusal `events` records or when `stop` (when given) says so. A topic the cluster says it does
// not have, or may not be told of, ends the contact; one it is still making (no partitions yet,
// or LEADER_NOT_AVAILABLE) is asked for again until the deadline, then taken as it is.
ClusterContact ContactCluster(rd_kafka_s* client, rd_kafka_topic_s* topic, ClientEvents& events,
                              uint64_t timeoutMs, const std::function<bool()>& stop);

// What ReadClusterMetadata needs: the bootstrap brokers, librdkafka settings as "name=value"
// applied after them, and the topic to describe (empty: every topic).
struct MetadataRequest {
  std::string brokers;
  std::vector<std::string> properties;
  std::string topic;
  uint64_t timeoutMs = 10000;
};

// Makes a client that only reads metadata, contacts the cluster for every topic (so that asking
// for a topic never has the cluster create it) and closes the client. With a topic, the metadata
// keeps that topic alone, and a cluster without it ends as kUnknownTopic. Refused settings:
// `setupFailed` true, with `failure` saying why.
struct MetadataReading {
  bool setupFailed = false;
  SetupFailure failure;
  ClusterContact contact;
};
MetadataReading ReadClusterMetadata(const MetadataRequest& request, ClientEvents& events,
                                    const std::function<bool()>& stop = nullptr);

}  // namespace Kafka
