// The sinks of vorla stream (see message_sink.h).
#include "vorla/stream/message_sink.h"

#include <algorithm>
#include <charconv>

#include "rowformat/json_string.h"
#include "vorla/connect/cluster_contact.h"

namespace Vorla {

namespace {

// Whether the messages can go in one batch: all batchable, to one partition, and all lasting or
// none.
bool OneBatch(std::span<const Kafka::Message> messages) {
  const Kafka::Message& first = messages[0];
  return std::all_of(messages.begin(), messages.end(), [&](const Kafka::Message& m) {
    return m.Batchable() && m.partition == first.partition && m.lasting == first.lasting;
  });
}

}  // namespace

bool ProducerSink::Hand(std::span<Kafka::Message> messages) {
  // A batch is produced only when the queue certainly takes all of it: a queue that fills
  // part-way through a batch may refuse one message and take a smaller one after it, which
  // would put the rows out of order.
  if (messages.size() > 1 && OneBatch(messages) && producer_.HasRoomFor(messages)) {
    return ProduceBatch(messages);
  }
  for (const Kafka::Message& message : messages) {
    if (!ProduceOne(message)) return false;
  }
  return true;
}

// Hands the messages over in one call. The room check makes a full queue here unexpected; a
// message it refuses anyway is handed over again on its own rather than lost.
bool ProducerSink::ProduceBatch(std::span<Kafka::Message> batch) {
  producer_.ProduceBatch(batch);
  for (const Kafka::Message& message : batch) {
    if (!message.error.IsQueueFull()) {
      ReportRefusal(message.error);
    } else if (!ProduceOne(message)) {
      return false;
    }
  }
  return true;
}

// Hands one message to the producer, waiting while its queue is full. False when the run
// stops first.
bool ProducerSink::ProduceOne(const Kafka::Message& message) {
  for (;;) {
    const Kafka::Error error = producer_.Produce(message);
    if (!error.IsQueueFull()) {
      ReportRefusal(error);
      return true;
    }
    producer_.Poll(10);
    if (stop_ != 0 || Refused()) return false;
  }
}

// Prints why the producer refused a message, the first time it does.
void ProducerSink::ReportRefusal(Kafka::Error error) {
  if (error.IsNone() || refusalReported_) return;
  refusalReported_ = true;
  std::fprintf(stderr, "vorla stream: cannot produce: %s\n", error.Text());
}

Failure ProducerSink::Refusal() const {
  return RefusalFailure(*events_.Refusal(), brokers_);
}

void ProducerSink::Finish(uint64_t timeoutMs, const std::function<void()>& onStep) {
  // The wait goes in short steps so that a second stop request ends it at once.
  constexpr uint64_t kStepMs = 100;
  for (uint64_t waited = 0; stop_ < 2 && !Refused() && waited < timeoutMs; waited += kStepMs) {
    if (producer_.WaitForDeliveries(std::min(kStepMs, timeoutMs - waited), onStep)) break;
  }
  // What is still queued after the bounded wait is dropped, so that closing does not wait on it.
  producer_.Purge();
}

bool DryRunSink::Hand(std::span<Kafka::Message> messages) {
  for (const Kafka::Message& message : messages) {
    line_.assign("{\"timestamp\":");
    if (message.timestampMs == 0) {
      line_.append("null");
    } else {
      char digits[24];
      line_.append(digits, std::to_chars(digits, digits + sizeof digits, message.timestampMs).ptr);
    }
    line_.append(",\"key\":");
    if (message.key.data() == nullptr) {
      line_.append("null");
    } else {
      RowFormat::AppendJsonString(line_, message.key);
    }
    line_.append(",\"headers\":{");
    for (const Kafka::Header& header : message.headers) {
      if (line_.back() != '{') line_.push_back(',');
      RowFormat::AppendJsonString(line_, header.name);
      line_.push_back(':');
      RowFormat::AppendJsonString(line_, header.value);
    }
    line_.append("},\"value\":");
    RowFormat::AppendJsonString(line_, message.payload);
    line_.append("}\n");
    ++counts_.accepted;
    if (std::fwrite(line_.data(), 1, line_.size(), out_) == line_.size()) {
      ++counts_.delivered;
    } else {
      ++counts_.failed;
    }
  }
  // The lines of a paced run appear when they are due, as a broker would receive them.
  std::fflush(out_);
  return true;
}

}  // namespace Vorla
