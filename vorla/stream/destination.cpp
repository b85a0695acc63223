// A run's destination (see destination.h).
#include "vorla/stream/destination.h"

#include <cstdio>

#include "vorla/connect/cluster_contact.h"
#include "vorla/connect/cluster_settings.h"
#include "vorla/stream/stop_signals.h"

namespace Vorla {

// Takes one of two paths. A dry run only gets a sink on standard output and leaves `events` and
// `producer` empty. Otherwise the steps run in order: make the client events, make the producer
// that reports to them, wait for the cluster, and only then make the sink.
Status OpenDestination(const StreamOptions& options, const std::vector<Setting>& settings, Destination& out) {
  if (options.dryRun) {
    out.sink = std::make_unique<DryRunSink>(stdout);
    return {};
  }
  out.events = std::make_unique<Kafka::ClientEvents>("vorla stream: ", options.connect.verbose);
  // The built-in broker list goes first; any bootstrap.servers among the settings replaces it.
  Kafka::SetupFailure failure;
  out.producer = Kafka::Producer::Create(
      {KafkaDefaults::kBrokers, LibrarySettings(settings), options.topic, out.events.get()}, failure);
  // A null producer means it could not be made. The failure is explained together with the
  // settings, so a refused setting can be traced to where it came from.
  if (out.producer == nullptr) return ClientSetupFailed(failure, settings, "producer");
  const uint64_t timeoutMs = options.connect.connectTimeoutMs;
  // The wait lasts at most `timeoutMs` and is handed `StopRequested`.
  const Kafka::ClusterContact contact = out.producer->Contact(timeoutMs, StopRequested);
  // An unreachable cluster or topic returns here, before any sink exists, so nothing can have been
  // sent.
  if (Status reached = ContactStatus(contact, {BootstrapServers(settings), options.topic, timeoutMs}); !reached) {
    return reached;
  }
  // The sink holds references to the producer and the events, so all three must stay together in
  // `out`.
  out.sink = std::make_unique<ProducerSink>(*out.producer, StopRequests(), *out.events, BootstrapServers(settings));
  return {};
}

}  // namespace Vorla
