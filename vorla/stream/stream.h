// vorla stream: publishes a table's rows to a Kafka topic, one message per row in a payload
// format of rowformat/ (by default the row message kelvokgen publishes), paced on absolute
// deadlines, counting deliveries, with a bounded wait for outstanding messages at the end and a
// summary on standard error.
#pragma once

#include "vorla/stream/options.h"

namespace Vorla {

// The subcommand. Returns the exit status: 0 when every message was delivered, 1 when any
// failed, a row could not be encoded or the run could not start, 2 for invalid options, all
// found before anything is sent.
int RunStream(const StreamOptions& options);

}  // namespace Vorla
