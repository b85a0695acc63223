// A run's schedule, started: the instant it starts on both clocks and the due times of its rows
// from there (schedule.h).
#pragma once

#include <cstdint>
#include <optional>

#include "vorla/stream/plan.h"
#include "vorla/stream/schedule.h"

namespace Vorla {

struct RunSchedule {
  int64_t startNs = 0;      // monotonic
  int64_t startWallNs = 0;  // the same instant on the wall clock
  PeriodicSchedule periodic;
  std::optional<EventTimeSchedule> byEventTime;  // paced by event time instead of periodically

  bool Paced() const { return byEventTime.has_value() || !periodic.Unpaced(); }
};

// Starts the plan's schedule now: call it once the producer is up, so that the time spent making
// it is not owed by the first rows as lateness. With --start-at it starts then instead, an
// instant instances started apart share.
RunSchedule StartSchedule(const StreamPlan& plan);

}  // namespace Vorla
