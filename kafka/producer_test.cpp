// Kafka::Producer against a real Kafka-protocol broker: librdkafka's mock cluster on loopback,
// read back with a real consumer where the published content matters.
#include "kafka/producer.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The one-partition topic that SetUp creates; the purge tests and the setup test also name it,
// though they never reach a cluster.
constexpr const char* kTopic = "producer_test.topic";

// Lets unique_ptr release each librdkafka object with its own destroy call: clients, mock clusters
// and consumed messages, one overload per type.
struct HandleRelease {
  void operator()(rd_kafka_t* handle) const { rd_kafka_destroy(handle); }
  void operator()(rd_kafka_mock_cluster_t* cluster) const { rd_kafka_mock_cluster_destroy(cluster); }
  void operator()(rd_kafka_message_t* message) const { rd_kafka_message_destroy(message); }
};
using ClientHandle = std::unique_ptr<rd_kafka_t, HandleRelease>;

// A client of the given type with `settings` ("name", "value"); null when refused.
ClientHandle NewClient(rd_kafka_type_t type, const std::vector<std::pair<const char*, const char*>>& settings) {
  // rd_kafka_conf_set and rd_kafka_new write their reason here; the caller only ever sees a
  // refusal as null.
  char error[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  for (const auto& [name, value] : settings) {
    // A refused setting leaves the conf still owned here, so it is destroyed before returning
    // null.
    if (rd_kafka_conf_set(conf, name, value, error, sizeof error) != RD_KAFKA_CONF_OK) {
      rd_kafka_conf_destroy(conf);
      return nullptr;
    }
  }
  // rd_kafka_new takes the conf only when it succeeds; when it fails, the conf is still ours and
  // is destroyed on the next line.
  ClientHandle client(rd_kafka_new(type, conf, error, sizeof error));
  if (client == nullptr) rd_kafka_conf_destroy(conf);
  return client;
}

// One published message as a consumer reads it back.
struct Record {
  // The optional tells a message with no key apart from one with an empty key, so a round trip can
  // show that both survive.
  std::optional<std::string> key;  // none for a message without a key
  std::string value;
  bool operator==(const Record&) const = default;
};

// Lets gtest print Records when an EXPECT_EQ on vectors of them fails.
std::ostream& operator<<(std::ostream& out, const Record& record) {
  return out << "{" << (record.key ? "\"" + *record.key + "\"" : "no key") << ", \"" << record.value << "\"}";
}

// A one-broker mock cluster with kTopic of one partition, so that messages keep their order.
class ProducerTest : public testing::Test {
 protected:
  // Builds the host client, then a mock cluster inside it, then kTopic. Each ASSERT ends the test
  // at the first step that fails, so later steps never see a null handle.
  void SetUp() override {
    // The cluster's host client never connects; its log level keeps it quiet about that.
    host_ = NewClient(RD_KAFKA_PRODUCER, {{"log_level", "3"}});
    ASSERT_NE(host_, nullptr);
    // One broker. The cluster runs inside host_, which is why cluster_ is declared after it and so
    // destroyed before it.
    cluster_.reset(rd_kafka_mock_cluster_new(host_.get(), 1));
    ASSERT_NE(cluster_, nullptr);
    // One partition and a replication factor of 1.
    ASSERT_EQ(rd_kafka_mock_topic_create(cluster_.get(), kTopic, 1, 1), RD_KAFKA_RESP_ERR_NO_ERROR);
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that
  // return void; callers ASSERT on the null result themselves.
  std::unique_ptr<Kafka::Producer> NewProducer(std::vector<std::string> properties = {}) {
    Kafka::SetupFailure failure;
    auto producer = Kafka::Producer::Create({rd_kafka_mock_cluster_bootstraps(cluster_.get()),
                                             std::move(properties), kTopic}, failure);
    EXPECT_NE(producer, nullptr) << failure.subject << ": " << failure.reason;
    return producer;
  }

  // Reads partitions 0 to `partitions` - 1 of `topic` from their start, handing each message
  // to `take`, until `count` messages are taken or 10 s pass.
  void Consume(const char* topic, int32_t partitions, size_t count,
               const std::function<void(const rd_kafka_message_t&)>& take) {
    // The consumer reads by explicit assignment, so the group id only satisfies the consumer's
    // setup and no offsets are committed.
    ClientHandle consumer = NewClient(RD_KAFKA_CONSUMER, {{"bootstrap.servers", rd_kafka_mock_cluster_bootstraps(cluster_.get())},
                                                          {"group.id", "producer_test"},
                                                          {"enable.auto.commit", "false"}});
    // If the consumer or the assignment is refused, `take` is never called; the caller then gets
    // fewer records than it asked for, and its comparison fails.
    if (consumer == nullptr) return;
    // Sends the client's main queue events to the consumer queue, so rd_kafka_consumer_poll serves
    // all of them.
    rd_kafka_poll_set_consumer(consumer.get());
    rd_kafka_topic_partition_list_t* list = rd_kafka_topic_partition_list_new(partitions);
    // Starting at the beginning reads back messages produced before this consumer existed.
    for (int32_t p = 0; p < partitions; ++p) rd_kafka_topic_partition_list_add(list, topic, p)->offset = RD_KAFKA_OFFSET_BEGINNING;
    const rd_kafka_resp_err_t assigned = rd_kafka_assign(consumer.get(), list);
    rd_kafka_topic_partition_list_destroy(list);
    if (assigned != RD_KAFKA_RESP_ERR_NO_ERROR) return;
    size_t taken = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends at `count` or at the deadline. Each poll waits at most 100 ms, so the loop can overrun
    // the deadline by about one poll.
    while (taken < count && std::chrono::steady_clock::now() < deadline) {
      const std::unique_ptr<rd_kafka_message_t, HandleRelease> message(rd_kafka_consumer_poll(consumer.get(), 100));
      // A poll timeout gives null, and an event that carries an error is skipped; neither counts
      // toward `count`.
      if (message == nullptr || message->err != RD_KAFKA_RESP_ERR_NO_ERROR) continue;
      take(*message);
      ++taken;
    }
    // Leaves the consumer properly before ClientHandle destroys it at the end of scope.
    rd_kafka_consumer_close(consumer.get());
  }

  // Partition 0 of kTopic from its start, until `count` messages are read or 10 s pass.
  std::vector<Record> ReadTopic(size_t count) {
    std::vector<Record> records;
    Consume(kTopic, 1, count, [&](const rd_kafka_message_t& message) {
      // Copies the payload, because the message is destroyed as soon as `take` returns.
      Record record{std::nullopt, std::string(static_cast<const char*>(message.payload), message.len)};
      // A null key pointer leaves `key` empty, meaning no key; any other pointer gives the key,
      // which may be empty.
      if (message.key != nullptr) record.key.emplace(static_cast<const char*>(message.key), message.key_len);
      records.push_back(std::move(record));
    });
    return records;
  }

  // The client the mock cluster lives in.
  ClientHandle host_;
  std::unique_ptr<rd_kafka_mock_cluster_t, HandleRelease> cluster_;  // released before its host
};

// Messages viewing `records`, which must outlive them; a record without a key gives a message
// without a key.
std::vector<Kafka::Message> Messages(const std::vector<Record>& records) {
  // Each message's payload and key point into `records`, with no copy made.
  std::vector<Kafka::Message> messages;
  for (const Record& record : records) {
    // A default std::string_view has a null data(), which gives a message with no key. A view of
    // an empty std::string has a non-null data(), which gives an empty key. The trailing {} leaves
    // `error` at none.
    messages.push_back({record.value, record.key ? std::string_view(*record.key) : std::string_view(), {}});
  }
  return messages;
}

// `count` records "m0", "m1", ... keyed "k0", "k1", ...
std::vector<Record> Numbered(size_t count) {
  std::vector<Record> records;
  for (size_t i = 0; i < count; ++i) {
    // Appended rather than "k" + std::to_string(i), which GCC 12 warns about wrongly (-Wrestrict).
    Record record{"k", "m"};
    record.key->append(std::to_string(i));
    record.value.append(std::to_string(i));
    records.push_back(std::move(record));
  }
  return records;
}

TEST(ProducerSetupTest, RefusalsNameTheStepTheSettingAndTheReason) {
  using Step = Kafka::SetupFailure::Step;
  struct Case {
    const char* name;
    std::vector<std::string> properties;
    std::string topic;
    Step step;
    std::string subject;
    std::string reason;  // a part of the reason
  };
  // Long enough for rd_kafka_topic_new to refuse it; the expected reason is part of the
  // invalid-argument error text.
  const std::string longTopic(600, 't');
  // In every kProperty case the faulty setting comes last, so the expected index is
  // properties.size() - 1. For "no equals sign" that is 1, which shows the index is not simply 0.
  // The secret case expects the redacted value in `subject`.
  const Case cases[] = {
      {"no equals sign", {"linger.ms=5", "linger.ms"}, kTopic, Step::kProperty, "linger.ms", "expected property=value"},
      {"no name", {"=5"}, kTopic, Step::kProperty, "=5", "expected property=value"},
      {"unknown setting", {"linger.ms=5", "no.such.setting=1"}, kTopic, Step::kProperty, "no.such.setting=1",
       "No such configuration property"},
      {"bad value", {"linger.ms=soon"}, kTopic, Step::kProperty, "linger.ms=soon", "Invalid value"},
      // A secret's value is never shown, even in a setting the library does not know.
      {"secret refused", {"linger.ms=5", "my.password=hunter2"}, kTopic, Step::kProperty, "my.password=[redacted]",
       "No such configuration property"},
      {"settings that conflict", {"enable.idempotence=true", "acks=1"}, kTopic, Step::kProducer, "", "acks"},
      {"topic name too long", {"log_level=0"}, longTopic, Step::kTopic, longTopic, "Invalid argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kafka::SetupFailure failure;
    EXPECT_EQ(Kafka::Producer::Create({"127.0.0.1:1", c.properties, c.topic}, failure), nullptr);
    EXPECT_EQ(failure.step, c.step);
    EXPECT_EQ(failure.subject, c.subject);
    // Only a part of librdkafka's text is matched, so wording around it may vary. A kProducer
    // failure has an empty subject.
    EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
    // `index` means something only for kProperty.
    if (c.step == Step::kProperty) {
      EXPECT_EQ(failure.index, c.properties.size() - 1);
    }
  }
}

// The records cover a JSON payload, no key, an empty key and an empty payload. Reading them back
// from the single partition checks both their order and whether each has a key.
TEST_F(ProducerTest, SingleMessagesAreDeliveredInOrderWithTheirKeys) {
  const std::vector<Record> texts = {{"alpha", "{\"n\":1}"}, {std::nullopt, "no key"}, {"", "empty key"},
                                     {"beta", ""}};
  const std::unique_ptr<Kafka::Producer> producer = NewProducer({"linger.ms=1"});
  ASSERT_NE(producer, nullptr);
  // The temporary vector from Messages lives through the whole loop. Its views point into `texts`,
  // which outlives the producer's copies.
  for (const Kafka::Message& message : Messages(texts)) EXPECT_TRUE(producer->Produce(message).IsNone());
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  const Kafka::ProducerCounts& counts = producer->Counts();
  EXPECT_EQ(counts.accepted, 4u);
  EXPECT_EQ(counts.refused, 0u);
  EXPECT_EQ(counts.delivered, 4u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_EQ(ReadTopic(texts.size()), texts);
}

// The wait sends what is queued at once: a message handed over with a linger far longer than
// the wait is still delivered within it.
TEST_F(ProducerTest, WaitingSendsWithoutLingering) {
  const std::vector<Record> texts = Numbered(3);
  // linger.ms of 200 s is far past the 30 s wait, so a delivery inside the wait can only come from
  // the wait sending at once.
  const std::unique_ptr<Kafka::Producer> producer = NewProducer({"linger.ms=200000"});
  ASSERT_NE(producer, nullptr);
  for (const Kafka::Message& message : Messages(texts)) EXPECT_TRUE(producer->Produce(message).IsNone());
  EXPECT_TRUE(producer->WaitForDeliveries(30000));
  EXPECT_EQ(producer->Counts().delivered, 3u);
  EXPECT_EQ(ReadTopic(texts.size()), texts);
}

// 640 messages go out in ten batches of 64. Poll(0) between batches serves reports, so settled
// messages stop counting toward the queue limits.
TEST_F(ProducerTest, BatchesKeepTheirOrder) {
  const std::vector<Record> texts = Numbered(640);
  std::vector<Kafka::Message> messages = Messages(texts);
  const std::unique_ptr<Kafka::Producer> producer = NewProducer();
  ASSERT_NE(producer, nullptr);
  for (size_t at = 0; at < messages.size(); at += 64) {
    // 640 is a multiple of 64, so no batch runs past the end.
    const std::span<Kafka::Message> batch(messages.data() + at, 64);
    // Checked before each batch: a full queue could refuse one message and take a later one, and
    // the order would be lost.
    ASSERT_TRUE(producer->HasRoomFor(batch));
    producer->ProduceBatch(batch);
    for (const Kafka::Message& message : batch) EXPECT_TRUE(message.error.IsNone()) << message.error.Text();
    producer->Poll(0);
  }
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  EXPECT_EQ(producer->Counts().accepted, 640u);
  EXPECT_EQ(producer->Counts().delivered, 640u);
  EXPECT_EQ(ReadTopic(texts.size()), texts);
}

// The byte cases count payload and key. With kbytes=1 the limit is 1024 bytes; keys "k0" and "k1"
// add 2 bytes each. So 2 × (510 + 2) = 1024 just fits, and 2 × (511 + 2) = 1026 does not.
TEST_F(ProducerTest, RoomIsJudgedByBothQueueLimits) {
  struct Case {
    const char* name;
    std::string limit;
    size_t messages;
    size_t payloadBytes;  // of each message, keyed "kN"
    bool room;
  };
  const Case cases[] = {
      {"messages up to the limit", "queue.buffering.max.messages=3", 3, 10, true},
      {"one message over the limit", "queue.buffering.max.messages=3", 4, 10, false},
      {"bytes up to the limit", "queue.buffering.max.kbytes=1", 2, 510, true},
      {"one byte over the limit", "queue.buffering.max.kbytes=1", 2, 511, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Record> texts = Numbered(c.messages);
    // Pads "mN" with '.' up to the payload size of the case.
    for (Record& text : texts) text.value.resize(c.payloadBytes, '.');
    std::vector<Kafka::Message> messages = Messages(texts);
    const std::unique_ptr<Kafka::Producer> producer = NewProducer({c.limit});
    ASSERT_NE(producer, nullptr);
    EXPECT_EQ(producer->HasRoomFor(messages), c.room);
    // With no room, nothing is produced: only the check is under test.
    if (!c.room) continue;
    // What the check lets through, the queue takes.
    producer->ProduceBatch(messages);
    for (const Kafka::Message& message : messages) EXPECT_TRUE(message.error.IsNone()) << message.error.Text();
    EXPECT_TRUE(producer->WaitForDeliveries(10000));
    EXPECT_EQ(producer->Counts().delivered, c.messages);
  }
}

// The queue limit is 3 and five messages go in one batch.
TEST_F(ProducerTest, AFullQueueRefusesWithoutCountingAndTakesTheRestLater) {
  const std::vector<Record> texts = Numbered(5);
  std::vector<Kafka::Message> messages = Messages(texts);
  const std::unique_ptr<Kafka::Producer> producer = NewProducer({"queue.buffering.max.messages=3"});
  ASSERT_NE(producer, nullptr);
  // Without a poll the delivered messages stay counted in the queue: the first three fill it.
  producer->ProduceBatch(messages);
  for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(messages[i].error.IsNone(), i < 3) << i;
  EXPECT_TRUE(messages[3].error.IsQueueFull());
  EXPECT_TRUE(messages[4].error.IsQueueFull());
  // A single Produce into the full queue gets the same error and is not counted either: accepted
  // stays 3 and refused stays 0.
  EXPECT_TRUE(producer->Produce(messages[3]).IsQueueFull());
  EXPECT_EQ(producer->Counts().accepted, 3u);
  EXPECT_EQ(producer->Counts().refused, 0u);
  // Three unsettled plus one more would pass the limit of 3.
  EXPECT_FALSE(producer->HasRoomFor(std::span(messages).subspan(3, 1)));

  // Serving the three reports settles them, so 0 + 2 now fits under the limit.
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  const std::span<Kafka::Message> rest = std::span(messages).subspan(3);
  ASSERT_TRUE(producer->HasRoomFor(rest));
  producer->ProduceBatch(rest);
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  EXPECT_EQ(producer->Counts().delivered, 5u);
  // m3 and m4 come after m0 to m2, so the refusal did not reorder anything.
  EXPECT_EQ(ReadTopic(texts.size()), texts);
}

TEST_F(ProducerTest, FailedDeliveriesAreCounted) {
  // The broker answers every produce request with an error that is not retried.
  const std::vector<rd_kafka_resp_err_t> errors(50, RD_KAFKA_RESP_ERR_TOPIC_AUTHORIZATION_FAILED);
  constexpr int16_t kProduceApiKey = 0;  // the protocol's Produce request
  rd_kafka_mock_push_request_errors_array(cluster_.get(), kProduceApiKey, errors.size(), errors.data());
  // Quiet about the topic's metadata, which the refusals make the producer look up again.
  const std::unique_ptr<Kafka::Producer> producer = NewProducer({"log_level=4"});
  ASSERT_NE(producer, nullptr);
  const std::vector<Record> texts = Numbered(5);
  for (const Kafka::Message& message : Messages(texts)) EXPECT_TRUE(producer->Produce(message).IsNone());
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  const Kafka::ProducerCounts& counts = producer->Counts();
  EXPECT_EQ(counts.accepted, 5u);
  EXPECT_EQ(counts.delivered, 0u);
  EXPECT_EQ(counts.failed, 5u);
  // Unsettled is 5 accepted − 0 delivered − 5 failed = 0: every message was settled.
  EXPECT_EQ(counts.Unsettled(), 0u);
  const std::map<int, uint64_t> byError{{RD_KAFKA_RESP_ERR_TOPIC_AUTHORIZATION_FAILED, 5}};
  // Refused messages would land in this map too, but none were refused here.
  EXPECT_EQ(counts.failedBy, byError);
  // A broker error, so its name has no leading '_'.
  EXPECT_STREQ(Kafka::Error(RD_KAFKA_RESP_ERR_TOPIC_AUTHORIZATION_FAILED).Name(), "TOPIC_AUTHORIZATION_FAILED");
}

// kTopic with three partitions, read back with each record's partition, create time and headers.
class ProducerRecordTest : public ProducerTest {
 protected:
  // partition stays -1 until set from the consumed message.
  struct FullRecord {
    int32_t partition = -1;
    int64_t timestampMs = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string value;
  };

  void SetUp() override {
    ProducerTest::SetUp();
    // A second topic with three partitions, alongside kTopic.
    ASSERT_EQ(rd_kafka_mock_topic_create(cluster_.get(), kThreePartitions, 3, 1), RD_KAFKA_RESP_ERR_NO_ERROR);
  }

  // Every partition of kThreePartitions from its start, until `count` records are read or 10 s pass.
  std::vector<FullRecord> ReadAll(size_t count) {
    std::vector<FullRecord> records;
    Consume(kThreePartitions, 3, count, [&](const rd_kafka_message_t& message) {
      FullRecord record;
      record.partition = message.partition;
      // Passing null for the type asks only for the timestamp value.
      record.timestampMs = rd_kafka_message_timestamp(&message, nullptr);
      record.value.assign(static_cast<const char*>(message.payload), message.len);
      rd_kafka_headers_t* headers = nullptr;
      // This fails for a record that has no headers, which leaves record.headers empty.
      if (rd_kafka_message_headers(&message, &headers) == RD_KAFKA_RESP_ERR_NO_ERROR) {
        const char* name;
        const void* value;
        size_t size;
        // Walks the headers by index until the call reports that there is none at that index.
        for (size_t i = 0; rd_kafka_header_get_all(headers, i, &name, &value, &size) == RD_KAFKA_RESP_ERR_NO_ERROR; ++i) {
          record.headers.emplace_back(name, std::string(static_cast<const char*>(value), size));
        }
      }
      records.push_back(std::move(record));
    });
    return records;
  }

  std::unique_ptr<Kafka::Producer> NewThreePartitionProducer(std::vector<std::string> properties = {}) {
    Kafka::SetupFailure failure;
    auto producer = Kafka::Producer::Create(
        {rd_kafka_mock_cluster_bootstraps(cluster_.get()), std::move(properties), kThreePartitions}, failure);
    EXPECT_NE(producer, nullptr) << failure.subject << ": " << failure.reason;
    return producer;
  }

  static constexpr const char* kThreePartitions = "producer_test.three";
};

TEST_F(ProducerRecordTest, TimestampHeadersAndPartitionReachTheRecord) {
  const std::unique_ptr<Kafka::Producer> producer = NewThreePartitionProducer();
  ASSERT_NE(producer, nullptr);
  std::vector<Kafka::DeliveryReport> reports;
  producer->ObserveDeliveries([&](const Kafka::DeliveryReport& report) { reports.push_back(report); });
  const Kafka::Header headers[] = {{"source", "table"}, {"empty", ""}};
  // Has a timestamp, headers and partition 2, so it is not Batchable and must go through Produce.
  Kafka::Message stamped{"stamped", {}, {}};
  stamped.timestampMs = 1700000000123;
  stamped.headers = headers;
  stamped.partition = 2;
  Kafka::Message plain{"plain", {}, {}};
  plain.partition = 1;
  // The time just before hand-over, in wall-clock ms. `plain` has timestampMs 0, so the producer
  // stamps it with its own clock, no earlier than this.
  const int64_t before = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_TRUE(producer->Produce(stamped).IsNone());
  // Two copies of `plain`: the same partition and neither lasting, as ProduceBatch requires.
  Kafka::Message batch[] = {plain, plain};
  ASSERT_TRUE(batch[0].Batchable());
  EXPECT_FALSE(stamped.Batchable());
  producer->ProduceBatch(batch);
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  // One observer call per report: one for `stamped` plus two for the batch.
  ASSERT_EQ(reports.size(), 3u);
  for (const Kafka::DeliveryReport& report : reports) {
    EXPECT_TRUE(report.error.IsNone());
    EXPECT_GT(report.handedOverNs, 0);
    EXPECT_GE(report.reportedNs, report.handedOverNs);
  }
  const std::vector<FullRecord> records = ReadAll(3);
  ASSERT_EQ(records.size(), 3u);
  for (const FullRecord& record : records) {
    if (record.value == "stamped") {
      EXPECT_EQ(record.partition, 2);
      EXPECT_EQ(record.timestampMs, 1700000000123);
      const std::vector<std::pair<std::string, std::string>> expected = {{"source", "table"}, {"empty", ""}};
      EXPECT_EQ(record.headers, expected);
    } else {
      EXPECT_EQ(record.value, "plain");
      EXPECT_EQ(record.partition, 1);
      EXPECT_GE(record.timestampMs, before);  // the producer's clock
      EXPECT_TRUE(record.headers.empty());
    }
  }
}

// With batches every 2 ms and the sticky partition changing every 1 ms, successive batches should
// land on different partitions. Each batch must still stay whole in one partition, in order.
TEST_F(ProducerRecordTest, KeylessBatchesGoWholeToOnePartitionAndKeepTheirOrder) {
  // The sticky partition changes every millisecond; batches come every 2 ms.
  const std::unique_ptr<Kafka::Producer> producer = NewThreePartitionProducer({"sticky.partitioning.linger.ms=1"});
  ASSERT_NE(producer, nullptr);
  // One delivery first: keyless batches are placed by the producer once the cluster has answered.
  ASSERT_TRUE(producer->Produce({"first", {}, {}}).IsNone());
  ASSERT_TRUE(producer->WaitForDeliveries(10000));
  constexpr int kBatches = 60;
  constexpr int kBatchSize = 10;
  std::vector<std::string> values;
  for (int b = 0; b < kBatches; ++b) {
    // Value b × 10 + m, so number / 10 gives back the batch; message 37, for example, is batch 3.
    for (int m = 0; m < kBatchSize; ++m) values.push_back(std::to_string(b * kBatchSize + m));
  }
  for (int b = 0; b < kBatches; ++b) {
    std::vector<Kafka::Message> batch;
    for (int m = 0; m < kBatchSize; ++m) batch.push_back({values[b * kBatchSize + m], {}, {}});
    ASSERT_TRUE(producer->HasRoomFor(batch));
    producer->ProduceBatch(batch);
    for (const Kafka::Message& message : batch) EXPECT_TRUE(message.error.IsNone()) << message.error.Text();
    producer->Poll(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  EXPECT_EQ(producer->Counts().delivered, 1u + kBatches * kBatchSize);

  std::map<int, int32_t> batchPartition;  // batch -> the partition its first record is in
  std::map<int32_t, int> lastInPartition;  // partition -> the last message number read from it
  size_t read = 0;
  for (const FullRecord& record : ReadAll(1 + kBatches * kBatchSize)) {
    if (record.value == "first") continue;
    ++read;
    const int number = std::stoi(record.value);
    // The first record seen of a batch fixes its partition, and every later record of that batch
    // must match it.
    const auto [at, isNew] = batchPartition.emplace(number / kBatchSize, record.partition);
    EXPECT_EQ(at->second, record.partition) << "message " << number << " is not with the rest of its batch";
    const auto last = lastInPartition.find(record.partition);
    if (last != lastInPartition.end()) {
      // Batches go out in increasing number, so the numbers must rise within each partition.
      EXPECT_GT(number, last->second) << "out of order in partition " << record.partition;
    }
    lastInPartition[record.partition] = number;
  }
  EXPECT_EQ(read, values.size());
  // If only one partition appears, the sticky choice never moved and the test proves nothing about
  // whole batches.
  EXPECT_GT(lastInPartition.size(), 1u) << "every batch went to one partition";
}

TEST(ProducerPurgeTest, PurgeSettlesWhatCouldNotBeSentAsFailed) {
  // Nothing listens at port 1 of the loopback: the messages stay queued.
  Kafka::SetupFailure failure;
  const std::unique_ptr<Kafka::Producer> producer =
      Kafka::Producer::Create({"127.0.0.1:1", {"log_level=0"}, kTopic}, failure);
  ASSERT_NE(producer, nullptr) << failure.reason;
  const std::vector<Record> texts = Numbered(3);
  for (const Kafka::Message& message : Messages(texts)) EXPECT_TRUE(producer->Produce(message).IsNone());
  // The short wait cannot settle them, and reports false.
  EXPECT_FALSE(producer->WaitForDeliveries(200));
  EXPECT_EQ(producer->Counts().Unsettled(), 3u);
  producer->Purge();
  // Purge fails each message with the client-side purge error, and the wait serves those reports.
  EXPECT_TRUE(producer->WaitForDeliveries(10000));
  EXPECT_EQ(producer->Counts().failed, 3u);
  EXPECT_EQ(producer->Counts().delivered, 0u);
  const std::map<int, uint64_t> byError{{RD_KAFKA_RESP_ERR__PURGE_QUEUE, 3}};
  EXPECT_EQ(producer->Counts().failedBy, byError);
}

// Three messages stay queued against an unreachable broker when the producer is released.
TEST(ProducerPurgeTest, ClosingWithMessagesQueuedDoesNotWaitForThem) {
  Kafka::SetupFailure failure;
  auto producer = Kafka::Producer::Create({"127.0.0.1:1", {"log_level=0"}, kTopic}, failure);
  ASSERT_NE(producer, nullptr) << failure.reason;
  const std::vector<Record> texts = Numbered(3);
  for (const Kafka::Message& message : Messages(texts)) EXPECT_TRUE(producer->Produce(message).IsNone());
  const auto start = std::chrono::steady_clock::now();
  producer.reset();
  // message.timeout.ms is 300 s by default: closing well before it did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
