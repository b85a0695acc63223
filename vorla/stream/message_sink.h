// Where vorla stream hands its messages: a Kafka producer, or standard output for a dry run.
// Either way the run sees the same counts (kafka/producer.h's ProducerCounts) and the same order.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "kafka/client_events.h"
#include "kafka/producer.h"
#include "vorla/common/failure.h"

namespace Vorla {

class MessageSink {
 public:
  virtual ~MessageSink() = default;

  // Hands the messages over, in order. False when the run was asked to stop while waiting for
  // room; the messages not handed over then are not counted.
  virtual bool Hand(std::span<Kafka::Message> messages) = 0;
  // Serves what has become ready (delivery reports) for up to `timeoutMs`.
  virtual void Poll(int timeoutMs) = 0;
  // Waits up to `timeoutMs` for the outstanding messages to settle, calling `onStep` now and
  // then, and drops what is still outstanding after it (counted as undelivered).
  virtual void Finish(uint64_t timeoutMs, const std::function<void()>& onStep) = 0;
  virtual const Kafka::ProducerCounts& Counts() const = 0;
  // Whether the cluster has refused the client (authentication, TLS) since it was first reached:
  // nothing more can be delivered, so the run stops at once. Cheap: asked at every step.
  virtual bool Refused() const = 0;
  // Why, as the run's one line. REQUIRES: Refused().
  virtual Failure Refusal() const = 0;
};

// Hands messages to a producer it borrows. Messages that the producer cannot carry in a batch
// (timestamps, headers) are handed one by one. `stop` counts the run's stop requests (signals):
// one ends a wait for room in the queue, a second also the final wait for deliveries. A refusal
// among the producer's `events` (of the cluster at `brokers`) ends both waits.
class ProducerSink final : public MessageSink {
 public:
  ProducerSink(Kafka::Producer& producer, const volatile std::sig_atomic_t& stop, const Kafka::ClientEvents& events,
               std::string brokers)
      : producer_(producer), stop_(stop), events_(events), brokers_(std::move(brokers)) {}

  bool Hand(std::span<Kafka::Message> messages) override;
  void Poll(int timeoutMs) override { producer_.Poll(timeoutMs); }
  void Finish(uint64_t timeoutMs, const std::function<void()>& onStep) override;
  const Kafka::ProducerCounts& Counts() const override { return producer_.Counts(); }
  bool Refused() const override { return events_.Refused(); }
  Failure Refusal() const override;

 private:
  bool ProduceBatch(std::span<Kafka::Message> batch);
  bool ProduceOne(const Kafka::Message& message);
  void ReportRefusal(Kafka::Error error);

  Kafka::Producer& producer_;
  const volatile std::sig_atomic_t& stop_;
  const Kafka::ClientEvents& events_;
  const std::string brokers_;
  bool refusalReported_ = false;
};

// Writes each message as one line of JSON to `out`:
//   {"timestamp":MS_OR_NULL,"key":TEXT_OR_NULL,"headers":{"name":"value",...},"value":TEXT}
// with texts as JSON strings (rowformat/json_string.h), flushed at the end of each Hand. A written message counts as accepted and
// delivered at once; a message that cannot be written counts as failed.
class DryRunSink final : public MessageSink {
 public:
  explicit DryRunSink(std::FILE* out) : out_(out) {}

  bool Hand(std::span<Kafka::Message> messages) override;
  void Poll(int) override {}
  void Finish(uint64_t, const std::function<void()>&) override { std::fflush(out_); }
  const Kafka::ProducerCounts& Counts() const override { return counts_; }
  bool Refused() const override { return false; }
  Failure Refusal() const override { return {}; }

 private:
  std::FILE* out_;
  std::string line_;  // keeps its capacity from message to message
  Kafka::ProducerCounts counts_;
};

}  // namespace Vorla
