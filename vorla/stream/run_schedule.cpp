// A run's schedule, started (see run_schedule.h).
#include "vorla/stream/run_schedule.h"

#include "util/clock.h"

namespace Vorla {

RunSchedule StartSchedule(const StreamPlan& plan) {
  int64_t start = AppCore::Tools::MonotonicNs();
  const int64_t wallNow = AppCore::Tools::WallClockNs();
  int64_t startWall = wallNow;
  if (plan.startAtWallNs) {
    startWall = *plan.startAtWallNs;
    start += startWall - wallNow;
  }
  RunSchedule schedule{start, startWall, PeriodicSchedule::Interval(start, plan.pace.intervalNs),
                       std::nullopt};
  // CheckOptions has made sure that the schedules take the rate and the speed.
  if (plan.pace.rate) schedule.periodic = *PeriodicSchedule::Rate(start, *plan.pace.rate);
  if (plan.pace.byEventTime) schedule.byEventTime = EventTimeSchedule::Create(start, *plan.pace.byEventTime);
  return schedule;
}

}  // namespace Vorla
