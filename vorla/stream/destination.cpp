// A run's destination (see destination.h).
#include "vorla/stream/destination.h"

#include <cstdio>

#include "vorla/stream/producer_properties.h"
#include "vorla/stream/stop_signals.h"

namespace Vorla {

namespace {

Failure SetupFailed(const Kafka::SetupFailure& failure) {
  switch (failure.step) {
    case Kafka::SetupFailure::Step::kBrokers:
      return BadUsage("--brokers", failure.reason);
    case Kafka::SetupFailure::Step::kProperty:
      return BadUsage("-X " + failure.subject, failure.reason);
    case Kafka::SetupFailure::Step::kTopic:
      return BadUsage("--topic " + failure.subject, failure.reason);
    case Kafka::SetupFailure::Step::kProducer:
      break;
  }
  return Failure("cannot create the producer", failure.reason);
}

}  // namespace

Status OpenDestination(const StreamOptions& options, Destination& out) {
  if (options.dryRun) {
    out.sink = std::make_unique<DryRunSink>(stdout);
    return {};
  }
  Kafka::SetupFailure failure;
  out.producer =
      Kafka::Producer::Create({options.brokers, ProducerProperties(options), options.topic}, failure);
  if (out.producer == nullptr) return SetupFailed(failure);
  out.sink = std::make_unique<ProducerSink>(*out.producer, StopRequests());
  return {};
}

}  // namespace Vorla
