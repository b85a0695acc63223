// An owning Kafka producer for one topic: the librdkafka producer and topic handles live and die
// with it, delivery reports are counted as they are served, and a caller that keeps within the
// queue's configured limits can hand messages over in batches without ever putting them out of
// order. Only the calling thread uses it: delivery reports are served inside Poll and the waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kafka/sticky_partition.h"

// librdkafka's handle types, declared here so that callers need not see its header.
struct rd_kafka_s;
struct rd_kafka_topic_s;
struct rd_kafka_message_s;

namespace Kafka {

class ClientEvents;
struct ClusterContact;

// The version of the librdkafka the program runs with, e.g. "2.0.2".
const char* LibraryVersion();

// One librdkafka error code (rd_kafka_resp_err_t); 0 is no error.
class Error {
 public:
  constexpr Error() = default;
  constexpr explicit Error(int code) : code_(code) {}

  constexpr bool IsNone() const { return code_ == 0; }
  constexpr int Code() const { return code_; }
  // The queue was full: the message was not taken and may be handed over again later.
  constexpr bool IsQueueFull() const { return code_ == kQueueFullCode; }
  // The cluster has no such topic or partition.
  constexpr bool IsUnknownTopic() const { return code_ == kUnknownTopicCode; }
  // librdkafka's text for the code.
  const char* Text() const;
  // librdkafka's name for the code, e.g. "MSG_TIMED_OUT" (a leading '_' marks a client-side error).
  const char* Name() const;

 private:
  static constexpr int kQueueFullCode = -184;  // RD_KAFKA_RESP_ERR__QUEUE_FULL
  static constexpr int kUnknownTopicCode = 3;  // RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART
  int code_ = 0;
};

// What makes a producer: the bootstrap servers, librdkafka settings as "name=value" applied in
// order after them (a later one overrides an earlier one), and the one topic it produces to;
// optionally where its log lines and error events go (see client_events.h), which must then
// outlive the producer. Without it, librdkafka writes its own log lines.
struct ProducerSettings {
  std::string brokers;
  std::vector<std::string> properties;
  std::string topic;
  ClientEvents* events = nullptr;
};

// Why a producer could not be made.
struct SetupFailure {
  enum class Step {
    kBrokers,   // the bootstrap servers were refused
    kProperty,  // a setting was malformed or refused
    kProducer,  // librdkafka refused the settings as a whole
    kTopic,     // the topic handle could not be made
  };
  Step step = Step::kProducer;
  // The brokers, the setting as given (a secret's value shown as kRedacted, see
  // secret_settings.h), or the topic; empty for kProducer.
  std::string subject;
  std::string reason;   // librdkafka's text, or "expected property=value" for a malformed setting
  size_t index = 0;     // kProperty: the refused setting's place in ProducerSettings::properties
};

// One record header: a name and its value bytes.
struct Header {
  std::string_view name;
  std::string_view value;
};

// Any partition: the one the configured partitioner chooses.
constexpr int32_t kAnyPartition = -1;

// One message to hand over. The producer copies payload, key and headers before the call
// returns, unless the message is `lasting`. A key whose data() is null is no key at all; an
// empty key with non-null data() is an empty key.
struct Message {
  std::string_view payload;
  std::string_view key;
  Error error;  // set by ProduceBatch: why this message was not taken (none when it was)
  int64_t timestampMs = 0;            // the record's create time; 0: the producer's clock at hand-over
  std::span<const Header> headers{};  // none: a record without headers
  int32_t partition = kAnyPartition;  // the partition, or kAnyPartition
  // The payload and key bytes stay where they are, unchanged, until the producer is gone: it
  // takes them without a copy.
  bool lasting = false;

  // Whether ProduceBatch can carry the message: its batches have no timestamps nor headers.
  bool Batchable() const { return timestampMs == 0 && headers.empty(); }
};

// One settled message: whether its delivery failed, when it was handed over and when its report
// was served (monotonic nanoseconds).
struct DeliveryReport {
  Error error;
  int64_t handedOverNs = 0;
  int64_t reportedNs = 0;
};

// Counters since the producer was made. Every accepted message is settled by exactly one
// delivery report, delivered or failed (a purged message fails).
struct ProducerCounts {
  uint64_t accepted = 0;   // messages the producer took
  uint64_t refused = 0;    // messages it refused for good when handed over (not for a full queue)
  uint64_t delivered = 0;  // delivery reports without an error
  uint64_t failed = 0;     // delivery reports with an error
  std::map<int, uint64_t> failedBy;  // refused and failed messages by librdkafka error code

  uint64_t Unsettled() const { return accepted - delivered - failed; }
};

class Producer {
 public:
  // Makes a producer and its topic handle. Null on failure, with `failure` saying which step
  // failed and why; nothing is left allocated then.
  static std::unique_ptr<Producer> Create(const ProducerSettings& settings, SetupFailure& failure);

  Producer(const Producer&) = delete;
  Producer& operator=(const Producer&) = delete;
  // Releases the handles without waiting: messages still queued are dropped unreported. Call
  // WaitForDeliveries (and Purge) first to settle them.
  ~Producer();

  // Hands one message over, to its partition (or the partitioner's choice). No error: taken and
  // counted as accepted. A full queue: not taken, not counted. Any other error: refused for
  // good and counted as such.
  Error Produce(const Message& message);

  // Hands the messages over in one call, in order, setting each one's `error` as Produce would
  // return it. A full queue may refuse a message and take a later one: call this only when
  // HasRoomFor(messages) if the order matters. Keyless messages for any partition all go to the
  // partition the configured partitioner would stick them to (see sticky_partition.h) once the
  // topic's partitions are known. REQUIRES: every message is Batchable(), and all have the same
  // partition and are alike in being lasting or not.
  void ProduceBatch(std::span<Message> messages);

  // True when the queue certainly takes all of `messages` now: the messages accepted and not yet
  // settled, and their payload and key bytes, plus these stay within the configured
  // queue.buffering.max.messages and queue.buffering.max.kbytes.
  bool HasRoomFor(std::span<const Message> messages) const;

  // Serves delivery reports for up to `timeoutMs` (0: only those ready). Returns how many
  // events were served.
  int Poll(int timeoutMs);

  // Sends what is queued without waiting out linger.ms and serves delivery reports until none
  // are outstanding or `timeoutMs` passes, calling `onStep` (when given) after each step of at
  // most 100 ms. True when nothing is outstanding at the end.
  bool WaitForDeliveries(uint64_t timeoutMs, const std::function<void()>& onStep = nullptr);

  // Drops the messages still queued or in flight; each is reported as failed at the next poll.
  void Purge();

  const ProducerCounts& Counts() const { return counts_; }

  // Asks the cluster for the topic until it answers, refuses the producer, says it has no such
  // topic, `timeoutMs` passes or `stop` says so (see ContactCluster in cluster_metadata.h).
  // REQUIRES: the producer was made with `events`.
  ClusterContact Contact(uint64_t timeoutMs, const std::function<bool()>& stop);

  // Calls `observer` with each delivery report as it is served (inside Poll and the waits), after
  // it is counted; none to stop. Reports served by one Poll(0) share its start as their time.
  void ObserveDeliveries(std::function<void(const DeliveryReport&)> observer) { observer_ = std::move(observer); }

 private:
  struct HandleRelease {
    void operator()(rd_kafka_s* handle) const;
    void operator()(rd_kafka_topic_s* handle) const;
  };

  // The queue limits as configured; librdkafka refuses a message with a full queue when it
  // would pass either.
  struct QueueLimits {
    uint64_t messages = 0;
    uint64_t bytes = 0;
  };

  Producer() = default;
  static ClientEvents* EventsOf(const rd_kafka_s* handle);
  static void OnDelivery(rd_kafka_s* handle, const rd_kafka_message_s* message, void* opaque);
  void CountHandedOver(const Message& message, Error error);
  // The partition of a batch of keyless messages handed over at `nowNs`, or kAnyPartition.
  int32_t KeylessPartition(int64_t nowNs);
  // The topic's partitions that have a leader, as the cluster says now; none when it cannot say.
  std::vector<int32_t> LedPartitions() const;

  // Declared before the handles: librdkafka's delivery callback points at this object, and the
  // counts must outlive the handles' release. The topic is released before the producer.
  ProducerCounts counts_;
  std::function<void(const DeliveryReport&)> observer_;
  ClientEvents* events_ = nullptr;  // borrowed; may be null
  int64_t pollStartNs_ = 0;  // while Poll(0) serves reports: when it started; otherwise 0
  uint64_t acceptedBytes_ = 0;  // payload and key bytes of the accepted messages
  uint64_t settledBytes_ = 0;   // those of the settled ones
  QueueLimits limits_;
  // Set when the configured partitioner sticks keyless messages to a partition. Its candidates
  // are looked up once, after the first delivery has shown the cluster to be reachable.
  std::optional<StickyPartition> sticky_;
  bool partitionsLookedUp_ = false;
  std::unique_ptr<rd_kafka_s, HandleRelease> producer_;
  std::unique_ptr<rd_kafka_topic_s, HandleRelease> topic_;
  // ProduceBatch's librdkafka messages, kept from call to call so that batches allocate nothing.
  std::vector<rd_kafka_message_s> batch_;
};

}  // namespace Kafka
