// The settings vorla stream gives its producer: vorla's own defaults, then the user's settings
// (the settings file, --brokers, -X) in order, so that a user's setting of the same name wins.
#pragma once

#include <vector>

#include "vorla/connect/setting.h"
#include "vorla/stream/options.h"

namespace Vorla {

// How long the producer of an unpaced run may hold messages to fill a batch.
inline constexpr int kUnpacedLingerMs = 50;

// Idempotence (acks from all in-sync replicas, retries without duplicates, order kept per
// partition) unless the user chose otherwise: a setting of enable.idempotence, or acks other
// than all as the last word on acks, which librdkafka refuses to combine with it. For an unpaced
// run, a linger of kUnpacedLingerMs. The defaults' origin is "default".
std::vector<Setting> ProducerProperties(const StreamOptions& options, const std::vector<Setting>& user);

}  // namespace Vorla
