// The statistics of a vorla stream run as strict JSON text (UTF-8, plain ASCII in fact):
//
//   {"sent":S,"delivered":D,"failed":F,"undelivered":U,"seconds":T,"sending_seconds":H,
//   "lateness_ms":{"p50":A,"p99":B,"max":C},
//   "delivery_latency_ms":{"p50":A,"p99":B,"max":C},
//   "out_of_order":O,"unparsed_time":P,
//   "per_second":[
//   {"second":0,"sent":S,"delivered":D,"failed":F,"lateness_p99_ms":L},
//   ...
//   ]}
//
// one line as shown each, the last one ending with a newline; "per_second":[] when there is no
// row. Counts are integers. T is the run's duration in seconds, H the time from the first
// hand-over to the last (what an achieved rate is measured over), and every other duration in
// milliseconds, all with exactly three decimals (durations rounded to the microsecond);
// a duration with no sample behind it (an unpaced run's lateness, a second without a paced
// send) is null.
#pragma once

#include <string>

#include "vorla/stream/event_order.h"
#include "vorla/stream/stream_stats.h"

namespace Vorla {

std::string StreamStatsJson(const StreamTotals& totals, const StreamStats& stats, const EventTimeCounts& eventTimes);

}  // namespace Vorla
