// Metadata as plain values and the first contact with a cluster (see cluster_metadata.h).
#include "kafka/cluster_metadata.h"

#include <librdkafka/rdkafka.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "kafka/client_config.h"
#include "util/clock.h"

namespace Kafka {

namespace {

// Short steps, so that a refusal or a stop request is seen within one of them.
constexpr int64_t kStepMs = 200;

struct MetadataRelease {
  void operator()(const rd_kafka_metadata_t* metadata) const { rd_kafka_metadata_destroy(metadata); }
};

std::vector<int32_t> Ids(const int32_t* ids, int count) {
  return count > 0 && ids != nullptr ? std::vector<int32_t>(ids, ids + count) : std::vector<int32_t>{};
}

ClusterMetadata ValuesOf(const rd_kafka_metadata_t& in) {
  ClusterMetadata out;
  out.answeredBy = in.orig_broker_id;
  out.answeredName = in.orig_broker_name != nullptr ? in.orig_broker_name : "";
  for (int i = 0; i < in.broker_cnt; ++i) {
    const rd_kafka_metadata_broker_t& b = in.brokers[i];
    out.brokers.push_back({b.id, b.host != nullptr ? b.host : "", b.port});
  }
  std::sort(out.brokers.begin(), out.brokers.end(), [](auto& a, auto& b) { return a.id < b.id; });
  for (int t = 0; t < in.topic_cnt; ++t) {
    const rd_kafka_metadata_topic_t& topic = in.topics[t];
    TopicMetadata& values = out.topics.emplace_back();
    values.name = topic.topic != nullptr ? topic.topic : "";
    values.error = Error(topic.err);
    for (int p = 0; p < topic.partition_cnt; ++p) {
      const rd_kafka_metadata_partition_t& part = topic.partitions[p];
      values.partitions.push_back({part.id, part.leader, Ids(part.replicas, part.replica_cnt),
                                   Ids(part.isrs, part.isr_cnt), Error(part.err)});
    }
    std::sort(values.partitions.begin(), values.partitions.end(), [](auto& a, auto& b) { return a.id < b.id; });
  }
  std::sort(out.topics.begin(), out.topics.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

// Errors that say the cluster has no such topic for this client, for good.
bool TopicIsMissing(Error error) {
  switch (error.Code()) {
    case RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART:
    case RD_KAFKA_RESP_ERR_TOPIC_AUTHORIZATION_FAILED:
    case RD_KAFKA_RESP_ERR_TOPIC_EXCEPTION:
      return true;
    default:
      return false;
  }
}

// One answer of the cluster about `topic` (null: every topic), judged: the contact's end, or none
// to ask again (the topic is still being made: no partitions yet, or LEADER_NOT_AVAILABLE).
std::optional<ClusterContact> Judge(ClusterMetadata metadata, bool oneTopic) {
  using Outcome = ClusterContact::Outcome;
  ClusterContact contact;
  contact.metadata = std::move(metadata);
  contact.outcome = Outcome::kAnswered;
  if (!oneTopic) return contact;
  const std::vector<TopicMetadata>& topics = contact.metadata.topics;
  if (topics.size() == 1 && TopicIsMissing(topics[0].error)) {
    contact.outcome = Outcome::kUnknownTopic;
    contact.topicError = topics[0].error;
    return contact;
  }
  // A partition without a leader is the cluster's business while it runs, as it is mid-run: the
  // producer's messages to it wait. A topic without partitions is still being made.
  const bool ready = topics.size() == 1 && topics[0].error.IsNone() && !topics[0].partitions.empty();
  if (ready) return contact;
  return std::nullopt;
}

ClusterContact OfOutcome(ClusterContact::Outcome outcome) {
  ClusterContact contact;
  contact.outcome = outcome;
  return contact;
}

ClusterContact Ended(ClusterContact contact, ClientEvents& events) {
  if (contact.outcome == ClusterContact::Outcome::kAnswered) {
    events.Release();
  } else {
    events.Silence();
  }
  return contact;
}

ClientEvents* EventsOfClient(const rd_kafka_t* client) {
  return static_cast<ClientEvents*>(rd_kafka_opaque(client));
}

struct ClientRelease {
  void operator()(rd_kafka_t* client) const { rd_kafka_destroy(client); }
  void operator()(rd_kafka_topic_t* topic) const { rd_kafka_topic_destroy(topic); }
  void operator()(rd_kafka_conf_t* conf) const { rd_kafka_conf_destroy(conf); }
};

// The contact's metadata reduced to `name`; kUnknownTopic when the cluster does not have it.
ClusterContact OnlyTopic(ClusterContact contact, const std::string& name) {
  std::vector<TopicMetadata>& topics = contact.metadata.topics;
  const auto found = std::find_if(topics.begin(), topics.end(), [&](const TopicMetadata& t) { return t.name == name; });
  std::vector<TopicMetadata> only;
  if (found != topics.end()) only.push_back(std::move(*found));
  topics = std::move(only);
  if (topics.empty() || TopicIsMissing(topics[0].error)) {
    contact.outcome = ClusterContact::Outcome::kUnknownTopic;
    contact.topicError = topics.empty() ? Error(RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART) : topics[0].error;
  }
  return contact;
}

}  // namespace

ClusterContact ContactCluster(rd_kafka_t* client, rd_kafka_topic_t* topic, ClientEvents& events, uint64_t timeoutMs,
                              const std::function<bool()>& stop) {
  using AppCore::Tools::MonotonicNs;
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  std::optional<ClusterContact> lastAnswer;  // an answer with the topic not ready yet
  while (true) {
    if (stop && stop()) return Ended(OfOutcome(ClusterContact::Outcome::kStopped), events);
    const int64_t stepEnd = std::min(deadline, MonotonicNs() + kStepMs * 1000000);
    const int stepMs = static_cast<int>(std::max<int64_t>(1, (stepEnd - MonotonicNs()) / 1000000));
    const rd_kafka_metadata_t* raw = nullptr;
    const rd_kafka_resp_err_t error = rd_kafka_metadata(client, topic == nullptr, topic, &raw, stepMs);
    const std::unique_ptr<const rd_kafka_metadata_t, MetadataRelease> answer(raw);
    // Error events wait for a poll; a step that failed early waits out its time here.
    const int64_t left = (stepEnd - MonotonicNs()) / 1000000;
    rd_kafka_poll(client, error == RD_KAFKA_RESP_ERR_NO_ERROR ? 0 : static_cast<int>(std::max<int64_t>(0, left)));
    if (std::optional<ClientProblem> refusal = events.Refusal()) {
      ClusterContact contact = OfOutcome(ClusterContact::Outcome::kRefused);
      contact.problem = std::move(*refusal);
      return Ended(std::move(contact), events);
    }
    if (error == RD_KAFKA_RESP_ERR_NO_ERROR && answer != nullptr) {
      std::optional<ClusterContact> judged = Judge(ValuesOf(*answer), topic != nullptr);
      if (judged) {
        if (judged->outcome == ClusterContact::Outcome::kAnswered) judged->metadata.controller = rd_kafka_controllerid(client, 0);
        return Ended(std::move(*judged), events);
      }
      lastAnswer = OfOutcome(ClusterContact::Outcome::kAnswered);
      lastAnswer->metadata = ValuesOf(*answer);
    }
    if (MonotonicNs() >= deadline) break;
  }
  if (lastAnswer) return Ended(std::move(*lastAnswer), events);
  ClusterContact contact = OfOutcome(ClusterContact::Outcome::kUnreachable);
  if (std::optional<ClientProblem> latest = events.LatestProblem()) {
    contact.problem = std::move(*latest);
    contact.problemKnown = true;
  }
  return Ended(std::move(contact), events);
}

MetadataReading ReadClusterMetadata(const MetadataRequest& request, ClientEvents& events,
                                    const std::function<bool()>& stop) {
  MetadataReading reading;
  std::unique_ptr<rd_kafka_conf_t, ClientRelease> conf(rd_kafka_conf_new());
  reading.setupFailed = true;
  if (!Configure(conf.get(), request.brokers, request.properties, reading.failure)) return reading;
  RouteEvents<&EventsOfClient>(conf.get(), events);
  rd_kafka_conf_set_opaque(conf.get(), &events);
  char error[512];
  std::unique_ptr<rd_kafka_t, ClientRelease> client(rd_kafka_new(RD_KAFKA_PRODUCER, conf.get(), error, sizeof error));
  if (client == nullptr) {
    reading.failure = {SetupFailure::Step::kProducer, "", error};
    return reading;
  }
  conf.release();  // rd_kafka_new took it
  reading.setupFailed = false;
  // Every topic is asked for and the one wanted picked out here: a request naming a topic may
  // have the cluster create it, whatever allow.auto.create.topics says (the mock cluster does).
  reading.contact = ContactCluster(client.get(), nullptr, events, request.timeoutMs, stop);
  if (!request.topic.empty() && reading.contact.outcome == ClusterContact::Outcome::kAnswered) {
    reading.contact = OnlyTopic(std::move(reading.contact), request.topic);
  }
  return reading;
}

}  // namespace Kafka
