// A run's destination (see destination.h).
#include "vorla/stream/destination.h"

#include <cstdio>

#include "vorla/stream/cluster_contact.h"
#include "vorla/stream/producer_properties.h"
#include "vorla/stream/stop_signals.h"

namespace Vorla {

Status OpenDestination(const StreamOptions& options, Destination& out) {
  if (options.dryRun) {
    out.sink = std::make_unique<DryRunSink>(stdout);
    return {};
  }
  out.events = std::make_unique<Kafka::ClientEvents>("vorla stream: ", options.verbose);
  Kafka::SetupFailure failure;
  out.producer = Kafka::Producer::Create(
      {options.brokers, ProducerProperties(options), options.topic, out.events.get()}, failure);
  if (out.producer == nullptr) return ClientSetupFailed(failure, "producer");
  const Kafka::ClusterContact contact = out.producer->Contact(options.connectTimeoutMs, StopRequested);
  if (Status reached = ContactStatus(contact, {options.brokers, options.topic, options.connectTimeoutMs}); !reached) {
    return reached;
  }
  out.sink = std::make_unique<ProducerSink>(*out.producer, StopRequests());
  return {};
}

}  // namespace Vorla
