// What a vorla stream run measures as it goes: how late each send was against its due time,
// how long each delivery took from hand-over to its report, and per second of the run how many
// messages were sent, delivered and failed and how late that second's sends were at the 99th
// percentile. Memory is fixed apart from one small row per second of the run. And the run's
// totals at its end.
//
// Events are fed with the caller's clock (nanoseconds, the clock the run's start was read on),
// in the order they happen. An event timed before the second in progress counts in that second.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "kafka/producer.h"
#include "vorla/stream/latency_histogram.h"

namespace Vorla {

// Counters of one run. `sent` counts messages the producer accepted; `failed` those it refused
// and those whose delivery failed; `undelivered` those still outstanding after the final wait.
struct StreamTotals {
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t failed = 0;
  uint64_t undelivered = 0;
  std::map<int, uint64_t> failedBy;  // failed messages by librdkafka error code
  double seconds = 0;
  double meanIntervalMs = 0;  // between the first and the last message handed to the producer
  double sendingSeconds = 0;  // from the first to the last message handed to the producer

  // The counts of a sink as they stand (message_sink.h).
  static StreamTotals Of(const Kafka::ProducerCounts& counts) {
    StreamTotals totals;
    totals.sent = counts.accepted;
    totals.delivered = counts.delivered;
    totals.failed = counts.refused + counts.failed;
    totals.undelivered = counts.Unsettled();
    totals.failedBy = counts.failedBy;
    return totals;
  }
};

struct SecondStats {
  uint64_t second = 0;  // whole seconds since the run's start
  uint64_t sent = 0;
  uint64_t delivered = 0;
  uint64_t failed = 0;
  std::optional<int64_t> latenessP99Ns;  // none when no paced send happened in the second

  bool operator==(const SecondStats&) const = default;
};

class StreamStats {
 public:
  explicit StreamStats(int64_t start) : start_(start) {}

  // A message handed to the producer at `now`, `lateness` after its due time (none when the run
  // is unpaced).
  void Sent(int64_t now, std::optional<int64_t> lateness);
  // A delivery reported at `now` for a message handed over `latency` earlier.
  void Delivered(int64_t now, int64_t latency);
  // A message the producer refused, or whose delivery failed, at `now`.
  void Failed(int64_t now);

  const LatencyHistogram& Lateness() const { return lateness_; }
  const LatencyHistogram& DeliveryLatency() const { return deliveryLatency_; }
  // One row for each second from the run's start to the second of the latest event, seconds
  // without an event included (their counts 0); empty before any event.
  std::vector<SecondStats> PerSecond() const;

 private:
  // Makes the second of `now` the one in progress, closing the seconds before it.
  SecondStats& SecondOf(int64_t now);
  SecondStats Closed() const;

  int64_t start_;
  LatencyHistogram lateness_;
  LatencyHistogram deliveryLatency_;
  std::vector<SecondStats> closed_;
  std::optional<SecondStats> current_;
  int64_t currentEnd_ = 0;  // where the second in progress ends
  LatencyHistogram currentLateness_;  // the lateness of the second in progress
};

}  // namespace Vorla
