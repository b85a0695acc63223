// What a vorla stream run sends, worked out from its options and its table before anything is
// sent: which rows, what each row's message carries, and how and from when the rows are paced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rowformat/format.h"
#include "table/mini_frad.h"
#include "vorla/common/failure.h"
#include "vorla/stream/event_time.h"
#include "vorla/stream/instances.h"
#include "vorla/stream/options.h"
#include "vorla/stream/schedule.h"

namespace Vorla {

// How the rows are paced: by event time, at a rate, or one every interval (0: unpaced).
struct Pace {
  std::optional<EventTimeSchedule::Options> byEventTime;
  std::optional<double> rate;  // messages per second
  uint64_t intervalNs = 0;
};

// The plan reads the table it was made for: keep the table where it is while the plan is used.
struct StreamPlan {
  // The rows: from firstRow on, `count` of them (0: no limit), back to row 0 after the last when
  // `loop`. This instance sends its share of them.
  long firstRow = 0;
  uint64_t count = 0;
  bool loop = true;
  InstanceShare share;

  // Each row's message.
  RowFormat::Format format = RowFormat::Format::kMessages;
  std::optional<long> keyColumn;
  std::vector<std::pair<std::string, long>> headers;  // header name, column
  std::optional<int32_t> partition;                   // none: the partitioner's choice

  // Event times: each row's, and with `live` moved so that the first row sent happens at the start.
  std::optional<EventTimeColumn> eventTime;
  std::string timeColumn;  // the column's name
  bool live = false;
  LoopTiming loopTiming;                  // with --speed or --live: the table's pass
  std::optional<int64_t> firstEventTime;  // with --live: the first event time the run meets

  Pace pace;
  std::optional<int64_t> startAtWallNs;  // --start-at on the wall clock; none: once the producer is up
  uint64_t flushTimeoutMs = 0;           // the wait for outstanding deliveries at the end
};

// Fills `plan` from the options and the table they name. A failure is bad usage of the first
// option found wrong, or (status 1) a table without rows.
Status MakePlan(const StreamOptions& options, const MiniFrad& table, StreamPlan& plan);

}  // namespace Vorla
