// Where a run's messages go: a producer for the topic on the brokers, or standard output, as JSON
// lines, for a dry run.
#pragma once

#include <memory>
#include <vector>

#include "kafka/client_events.h"
#include "kafka/producer.h"
#include "vorla/common/failure.h"
#include "vorla/connect/setting.h"
#include "vorla/stream/message_sink.h"
#include "vorla/stream/options.h"

namespace Vorla {

struct Destination {
  // Declared before the producer, which routes its log lines and error events here to its end.
  std::unique_ptr<Kafka::ClientEvents> events;  // none for a dry run
  std::unique_ptr<Kafka::Producer> producer;    // none for a dry run
  std::unique_ptr<MessageSink> sink;            // hands messages to the producer, or writes them out
};

// Makes the destination the options name: for a run that sends, a producer with `settings`
// (producer_properties.h) that has waited until the cluster answers with the topic
// (cluster_contact.h), within --connect-timeout. Its sink stops waiting for room in the producer's
// queue on a stop request (stop_signals.h). A failure is bad usage naming the origin of the
// setting the producer refused, or (status 1) says why the producer could not be made at all or
// why the cluster could not be used; nothing was sent then.
Status OpenDestination(const StreamOptions& options, const std::vector<Setting>& settings, Destination& out);

}  // namespace Vorla
