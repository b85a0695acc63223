// A run's destination (see destination.h).
#include "vorla/stream/destination.h"

#include <cstdio>

#include "vorla/stream/stop_signals.h"

namespace Vorla {

namespace {

Failure SetupFailed(const Kafka::SetupFailure& failure, const std::vector<Setting>& settings) {
  switch (failure.step) {
    case Kafka::SetupFailure::Step::kBrokers:
      return BadUsage("--brokers", failure.reason);
    case Kafka::SetupFailure::Step::kProperty:
      return BadUsage(settings.at(failure.index).origin, failure.reason);
    case Kafka::SetupFailure::Step::kTopic:
      return BadUsage("--topic " + failure.subject, failure.reason);
    case Kafka::SetupFailure::Step::kProducer:
      break;
  }
  return Failure("cannot create the producer", failure.reason);
}

}  // namespace

Status OpenDestination(const StreamOptions& options, const std::vector<Setting>& settings, Destination& out) {
  if (options.dryRun) {
    out.sink = std::make_unique<DryRunSink>(stdout);
    return {};
  }
  // The built-in broker list goes first; any bootstrap.servers among the settings replaces it.
  Kafka::ProducerSettings producer{KafkaDefaults::kBrokers, {}, options.topic};
  for (const Setting& setting : settings) producer.properties.push_back(setting.name + "=" + setting.value);
  Kafka::SetupFailure failure;
  out.producer = Kafka::Producer::Create(producer, failure);
  if (out.producer == nullptr) return SetupFailed(failure, settings);
  out.sink = std::make_unique<ProducerSink>(*out.producer, StopRequests());
  return {};
}

}  // namespace Vorla
