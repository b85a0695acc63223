// What vorla stream is asked to do, as its command line reads it, and the checks of it that need
// no table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kafka/defaults.h"
#include "rowformat/format.h"
#include "vorla/common/failure.h"
#include "vorla/stream/event_time.h"

namespace Vorla {

struct StreamOptions {
  std::string path;
  std::string brokers = KafkaDefaults::kBrokers;
  std::string topic = KafkaDefaults::kTopic;
  uint64_t intervalMs = 100;            // 0: as fast as the producer takes them
  // At most one of rate and speed; either replaces the interval.
  std::optional<double> rate;           // messages per second, > 0
  std::optional<double> speed;          // event-time pacing at this many times real time, > 0
  std::optional<uint64_t> maxGapMs;     // with speed: the longest wait between two rows
  std::string timeColumn;               // the column of each row's event time; empty: none
  EpochUnit timeUnit = EpochUnit::kMillis;  // the unit of an integer epoch time column
  bool live = false;                    // shift event times so that the first row sent happens now
  std::vector<std::string> headers;     // "NAME=COL": a header NAME with the cell text of COL
  std::optional<int64_t> partition;     // every message to this partition; none: the partitioner's
  bool dryRun = false;                  // JSON lines on standard output instead of a broker
  std::string statsPath;                // where to write the run's statistics as JSON; empty: nowhere
  uint64_t count = 0;                   // rows of the replay to take (all instances'); 0 for no limit
  int64_t start = 0;                    // first row
  bool loop = true;                     // back to row 0 after the last row
  std::string keyColumn;                // name of the column whose cell text is the key; empty: no key
  RowFormat::Format format = RowFormat::Format::kMessages;  // the payload of each row
  std::vector<std::string> properties;  // librdkafka settings as "name=value"
  uint64_t flushTimeoutMs = 10000;      // wait for outstanding deliveries at the end
  uint64_t connectTimeoutMs = 10000;    // the longest wait for the cluster's first answer
  bool verbose = false;                 // librdkafka's own log lines instead of vorla's
  std::string instance;                 // "I/N": send instance I's share of N; empty: $VORLA_INSTANCE or all
  std::string startAt;                  // the schedule's start, epoch ms or ISO 8601; empty: now
};

// Checks what the options ask for without the table: the pace, the options that need another
// one, the partition. The failure of the first wrong one is bad usage.
Status CheckOptions(const StreamOptions& options);

}  // namespace Vorla
