// The fault commands mock_broker reads on its standard input, one per line:
//   down B | up B | leader P B [TOPIC] | error produce CODE COUNT | rtt B MS
// Parsing is pure: it checks every word against the cluster's shape (broker ids 1..N,
// partitions 0..P-1, the topics it was started with) so that only commands the mock can carry
// out reach it, and a test can run the parser over a table of lines without a cluster.
#pragma once

#include <librdkafka/rdkafka.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/cluster_options.h"

// Broker `broker` stops answering: its connections close and new ones are refused.
struct BrokerDown {
  int32_t broker;
  bool operator==(const BrokerDown&) const = default;
};

// Broker `broker` answers again.
struct BrokerUp {
  int32_t broker;
  bool operator==(const BrokerUp&) const = default;
};

// Partition `partition` of `topic` is led by broker `broker` from now on.
struct MoveLeader {
  std::string topic;
  int32_t partition;
  int32_t broker;
  bool operator==(const MoveLeader&) const = default;
};

// The next `count` produce requests, to whichever broker, fail with `error`.
struct FailProduce {
  rd_kafka_resp_err_t error;
  int count;
  bool operator==(const FailProduce&) const = default;
};

// Broker `broker` answers every request `rtt_ms` milliseconds late.
struct DelayBroker {
  int32_t broker;
  int rtt_ms;
  bool operator==(const DelayBroker&) const = default;
};

using FaultCommand = std::variant<BrokerDown, BrokerUp, MoveLeader, FailProduce, DelayBroker>;

// Bounds on what a command may ask for.
inline constexpr int kMaxFailCount = 100000;
inline constexpr int kMaxRttMs = 3600 * 1000;

// A parsed command, or the reason the line is not one (`error` non-empty).
struct ParsedFaultCommand {
  std::optional<FaultCommand> command;
  std::string error;
};

// Parses one line (without its line end); words are separated by spaces or tabs.
ParsedFaultCommand ParseFaultCommand(std::string_view line, const ClusterOptions& cluster);

// The Kafka error a produce failure is injected with: a positive protocol error code, given as
// a number or by librdkafka's name for it without the RD_KAFKA_RESP_ERR_ prefix
// (REQUEST_TIMED_OUT). NOT_LEADER_OR_FOLLOWER, the protocol's current name for code 6, is
// accepted too. librdkafka's own client-side codes (negative) are never sent by a broker.
std::optional<rd_kafka_resp_err_t> ParseKafkaError(std::string_view text);
