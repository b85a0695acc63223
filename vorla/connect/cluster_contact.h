// The making and first contact of a vorla client with its cluster, as the commands that talk to one (stream,
// metadata) report it: one failure naming the cause when the cluster could not be reached in
// time, refused the client (authentication, TLS), has no such topic, or a stop request came first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kafka/cluster_metadata.h"
#include "vorla/common/failure.h"
#include "vorla/connect/setting.h"

namespace Vorla {

// Where the contact was made and how long it was given.
struct ContactTarget {
  std::string brokers;  // the bootstrap list as given
  std::string topic;    // the topic asked for; empty: none
  uint64_t timeoutMs = 0;
};

// Why a client (`client`: "producer", "client") made with `settings` could not be made: bad usage
// naming the origin of the setting librdkafka refused (FILE:LINE, --brokers, -X NAME=VALUE) or
// the --topic, or (status 1) a refusal of the settings as a whole, "cannot create the CLIENT: WHY".
Failure ClientSetupFailed(const Kafka::SetupFailure& failure, const std::vector<Setting>& settings,
                          const std::string& client);

// Nothing for a cluster that answered (with the topic, when one was asked for); else the failure
// (status 1):
//   cannot reach the cluster at BROKERS within N ms: [broker B: ]WHY
//   TLS handshake with broker B failed: WHY
//   authentication with broker B failed: WHY
//   topic "T" does not exist on the cluster at BROKERS
//   topic "T": WHY (access refused, invalid name)
//   stopped before the cluster at BROKERS answered
Status ContactStatus(const Kafka::ClusterContact& contact, const ContactTarget& target);

// An authentication or TLS failure of a client of the cluster at `brokers`, at the first contact
// or later: "TLS handshake with broker B failed: WHY", "authentication with broker B failed: WHY".
Failure RefusalFailure(const Kafka::ClientProblem& problem, const std::string& brokers);

}  // namespace Vorla
