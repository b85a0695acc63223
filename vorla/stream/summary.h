// What a run tells the user on standard error as it goes and at its end: the note about the
// first row without an event time, the progress line (on a terminal), and the summary lines.
#pragma once

#include <string_view>

#include "kafka/producer.h"
#include "vorla/stream/event_order.h"
#include "vorla/stream/stream_stats.h"

namespace Vorla {

// The first row sent without an event time; further ones are counted in the summary.
void PrintNoEventTime(long row, std::string_view timeColumn);

// Rewrites the progress line with the counts as they stand, `seconds` into the run.
void PrintProgress(const Kafka::ProducerCounts& counts, const StreamStats& stats, double seconds);
// Ends the progress line, so that what follows starts a line of its own.
void EndProgress();

// The counts and rate, the failures by error when there are any, and the measures.
void PrintSummary(const StreamTotals& totals, const StreamStats& stats, const EventTimeCounts& eventTimes);

}  // namespace Vorla
