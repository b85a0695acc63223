// Kafka::Producer (see producer.h).
#include "kafka/producer.h"

#include <librdkafka/rdkafka.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>

#include "kafka/client_config.h"
#include "kafka/cluster_metadata.h"
#include "util/clock.h"

namespace Kafka {

static_assert(Error(RD_KAFKA_RESP_ERR__QUEUE_FULL).IsQueueFull());
static_assert(Error(RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART).IsUnknownTopic());

const char* LibraryVersion() {
  return rd_kafka_version_str();
}

const char* Error::Text() const {
  return rd_kafka_err2str(static_cast<rd_kafka_resp_err_t>(code_));
}

const char* Error::Name() const {
  return rd_kafka_err2name(static_cast<rd_kafka_resp_err_t>(code_));
}

namespace {

struct ConfRelease {
  void operator()(rd_kafka_conf_t* conf) const { rd_kafka_conf_destroy(conf); }
};
using ConfHandle = std::unique_ptr<rd_kafka_conf_t, ConfRelease>;

uint64_t ConfiguredNumber(const rd_kafka_conf_t* conf, const char* name) {
  char value[64];
  size_t size = sizeof value;
  if (rd_kafka_conf_get(conf, name, value, &size) != RD_KAFKA_CONF_OK) return 0;
  return std::strtoull(value, nullptr, 10);
}

// The setting's value as configured; empty when it was not set.
std::string ConfiguredText(const rd_kafka_conf_t* conf, const char* name) {
  char value[256];
  size_t size = sizeof value;
  if (rd_kafka_conf_get(conf, name, value, &size) != RD_KAFKA_CONF_OK) return {};
  return value;
}

bool Keyless(std::span<const Message> messages) {
  return std::all_of(messages.begin(), messages.end(), [](const Message& m) { return m.key.data() == nullptr; });
}

// Lasting messages are taken where they are; others are copied.
int CopyFlags(const Message& message) {
  return message.lasting ? 0 : RD_KAFKA_MSG_F_COPY;
}

size_t Bytes(const Message& message) {
  return message.payload.size() + message.key.size();
}

}  // namespace

void Producer::HandleRelease::operator()(rd_kafka_t* handle) const {
  rd_kafka_destroy(handle);
}

void Producer::HandleRelease::operator()(rd_kafka_topic_t* handle) const {
  rd_kafka_topic_destroy(handle);
}

std::unique_ptr<Producer> Producer::Create(const ProducerSettings& settings, SetupFailure& failure) {
  ConfHandle conf(rd_kafka_conf_new());
  if (!Configure(conf.get(), settings.brokers, settings.properties, failure)) return nullptr;
  std::unique_ptr<Producer> producer(new Producer());
  producer->events_ = settings.events;
  if (settings.events != nullptr) RouteEvents<&Producer::EventsOf>(conf.get(), *settings.events);
  producer->limits_ = {ConfiguredNumber(conf.get(), "queue.buffering.max.messages"),
                       ConfiguredNumber(conf.get(), "queue.buffering.max.kbytes") * 1024};
  const auto linger = static_cast<int64_t>(ConfiguredNumber(conf.get(), "sticky.partitioning.linger.ms"));
  if (StickyPartition::Sticks(ConfiguredText(conf.get(), "partitioner"), linger)) {
    producer->sticky_.emplace(linger, std::random_device()());
  }
  // Delivery reports reach the producer object through the instance's opaque; each message's
  // own opaque carries its hand-over time.
  rd_kafka_conf_set_dr_msg_cb(conf.get(), OnDelivery);
  rd_kafka_conf_set_opaque(conf.get(), producer.get());
  char error[512];
  producer->producer_.reset(rd_kafka_new(RD_KAFKA_PRODUCER, conf.get(), error, sizeof error));
  if (producer->producer_ == nullptr) {
    failure = {SetupFailure::Step::kProducer, "", error};
    return nullptr;
  }
  conf.release();  // rd_kafka_new took it
  // One topic handle for the producer's life: producing by name would look the topic up for
  // every message.
  producer->topic_.reset(rd_kafka_topic_new(producer->producer_.get(), settings.topic.c_str(), nullptr));
  if (producer->topic_ == nullptr) {
    failure = {SetupFailure::Step::kTopic, settings.topic, rd_kafka_err2str(rd_kafka_last_error())};
    return nullptr;
  }
  return producer;
}

Producer::~Producer() = default;

ClientEvents* Producer::EventsOf(const rd_kafka_t* handle) {
  return static_cast<Producer*>(rd_kafka_opaque(handle))->events_;
}

ClusterContact Producer::Contact(uint64_t timeoutMs, const std::function<bool()>& stop) {
  return ContactCluster(producer_.get(), topic_.get(), *events_, timeoutMs, stop);
}

void Producer::OnDelivery(rd_kafka_t*, const rd_kafka_message_t* message, void* opaque) {
  auto* producer = static_cast<Producer*>(opaque);
  if (message->err == RD_KAFKA_RESP_ERR_NO_ERROR) {
    ++producer->counts_.delivered;
  } else {
    ++producer->counts_.failed;
    ++producer->counts_.failedBy[message->err];
  }
  producer->settledBytes_ += message->len + message->key_len;
  if (producer->observer_) {
    const int64_t reported = producer->pollStartNs_ != 0 ? producer->pollStartNs_ : AppCore::Tools::MonotonicNs();
    producer->observer_({Error(message->err), reinterpret_cast<intptr_t>(message->_private), reported});
  }
}

void Producer::CountHandedOver(const Message& message, Error error) {
  if (error.IsNone()) {
    ++counts_.accepted;
    acceptedBytes_ += Bytes(message);
  } else if (!error.IsQueueFull()) {
    ++counts_.refused;
    ++counts_.failedBy[error.Code()];
  }
}

Error Producer::Produce(const Message& message) {
  void* handedOver = reinterpret_cast<void*>(static_cast<intptr_t>(AppCore::Tools::MonotonicNs()));
  rd_kafka_resp_err_t code;
  if (message.headers.empty()) {
    code = rd_kafka_producev(producer_.get(), RD_KAFKA_V_RKT(topic_.get()), RD_KAFKA_V_MSGFLAGS(CopyFlags(message)),
                             RD_KAFKA_V_PARTITION(message.partition),
                             RD_KAFKA_V_KEY(message.key.data(), message.key.size()),
                             RD_KAFKA_V_VALUE(const_cast<char*>(message.payload.data()), message.payload.size()),
                             RD_KAFKA_V_TIMESTAMP(message.timestampMs), RD_KAFKA_V_OPAQUE(handedOver), RD_KAFKA_V_END);
  } else {
    // librdkafka owns the header list once the message is taken, and not otherwise.
    rd_kafka_headers_t* headers = rd_kafka_headers_new(message.headers.size());
    for (const Header& header : message.headers) {
      rd_kafka_header_add(headers, header.name.data(), static_cast<ssize_t>(header.name.size()), header.value.data(),
                          static_cast<ssize_t>(header.value.size()));
    }
    code = rd_kafka_producev(producer_.get(), RD_KAFKA_V_RKT(topic_.get()), RD_KAFKA_V_MSGFLAGS(CopyFlags(message)),
                             RD_KAFKA_V_PARTITION(message.partition),
                             RD_KAFKA_V_KEY(message.key.data(), message.key.size()),
                             RD_KAFKA_V_VALUE(const_cast<char*>(message.payload.data()), message.payload.size()),
                             RD_KAFKA_V_TIMESTAMP(message.timestampMs), RD_KAFKA_V_HEADERS(headers),
                             RD_KAFKA_V_OPAQUE(handedOver), RD_KAFKA_V_END);
    if (code != RD_KAFKA_RESP_ERR_NO_ERROR) rd_kafka_headers_destroy(headers);
  }
  const Error error(code);
  CountHandedOver(message, error);
  return error;
}

void Producer::ProduceBatch(std::span<Message> messages) {
  batch_.resize(messages.size());
  const int64_t now = AppCore::Tools::MonotonicNs();
  void* handedOver = reinterpret_cast<void*>(static_cast<intptr_t>(now));
  for (size_t i = 0; i < messages.size(); ++i) {
    rd_kafka_message_t& out = batch_[i];
    out = rd_kafka_message_t{};
    out.payload = const_cast<char*>(messages[i].payload.data());
    out.len = messages[i].payload.size();
    out.key = const_cast<char*>(messages[i].key.data());
    out.key_len = messages[i].key.size();
    out._private = handedOver;
  }
  // rd_kafka_produce_batch takes the topic's lock and reads the clock once per call instead of
  // once per message.
  int32_t partition = messages.empty() ? kAnyPartition : messages[0].partition;
  // A batch for one partition is queued under one lock; a batch for any runs the partitioner
  // for every message.
  if (partition == kAnyPartition && sticky_ && Keyless(messages)) partition = KeylessPartition(now);
  const int flags = messages.empty() ? RD_KAFKA_MSG_F_COPY : CopyFlags(messages[0]);
  rd_kafka_produce_batch(topic_.get(), partition, flags, batch_.data(),
                         static_cast<int>(batch_.size()));
  for (size_t i = 0; i < messages.size(); ++i) {
    messages[i].error = Error(batch_[i].err);
    CountHandedOver(messages[i], messages[i].error);
  }
}

int32_t Producer::KeylessPartition(int64_t nowNs) {
  if (!partitionsLookedUp_) {
    if (counts_.delivered == 0) return kAnyPartition;
    partitionsLookedUp_ = true;
    sticky_->SetCandidates(LedPartitions());
  }
  return sticky_->At(nowNs);
}

std::vector<int32_t> Producer::LedPartitions() const {
  // The cluster has answered by now, so the lookup takes one round trip; a cluster that does
  // not answer in time leaves keyless messages to the library's partitioner.
  constexpr int kLookupTimeoutMs = 1000;
  std::vector<int32_t> led;
  const rd_kafka_metadata_t* metadata = nullptr;
  if (rd_kafka_metadata(producer_.get(), 0, topic_.get(), &metadata, kLookupTimeoutMs) != RD_KAFKA_RESP_ERR_NO_ERROR) {
    return led;
  }
  if (metadata->topic_cnt == 1 && metadata->topics[0].err == RD_KAFKA_RESP_ERR_NO_ERROR) {
    const rd_kafka_metadata_topic_t& topic = metadata->topics[0];
    for (int i = 0; i < topic.partition_cnt; ++i) {
      if (topic.partitions[i].leader >= 0) led.push_back(topic.partitions[i].id);
    }
  }
  rd_kafka_metadata_destroy(metadata);
  return led;
}

bool Producer::HasRoomFor(std::span<const Message> messages) const {
  uint64_t bytes = 0;
  for (const Message& message : messages) bytes += Bytes(message);
  const uint64_t queuedBytes = acceptedBytes_ - settledBytes_;
  return counts_.Unsettled() + messages.size() <= limits_.messages && queuedBytes + bytes <= limits_.bytes;
}

int Producer::Poll(int timeoutMs) {
  // A poll that does not wait serves the reports already there, within microseconds: they are
  // timed once, at its start, rather than one clock reading each.
  if (timeoutMs != 0 || !observer_) return rd_kafka_poll(producer_.get(), timeoutMs);
  pollStartNs_ = AppCore::Tools::MonotonicNs();
  const int served = rd_kafka_poll(producer_.get(), 0);
  pollStartNs_ = 0;
  return served;
}

bool Producer::WaitForDeliveries(uint64_t timeoutMs, const std::function<void()>& onStep) {
  // A flush sends what is queued at once instead of after linger.ms, and serves delivery
  // reports meanwhile; it goes in steps of at most 100 ms so that onStep runs between them.
  constexpr int64_t kStepNs = 100000000;
  const int64_t deadline = AppCore::Tools::MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  while (rd_kafka_outq_len(producer_.get()) > 0) {
    const int64_t left = deadline - AppCore::Tools::MonotonicNs();
    if (left <= 0) break;
    rd_kafka_flush(producer_.get(), static_cast<int>((std::min(left, kStepNs) + 999999) / 1000000));
    if (onStep) onStep();
  }
  rd_kafka_poll(producer_.get(), 0);
  return rd_kafka_outq_len(producer_.get()) == 0;
}

void Producer::Purge() {
  rd_kafka_purge(producer_.get(), RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT);
}

}  // namespace Kafka
