// The checks of vorla stream's options that need no table (see options.h).
#include "vorla/stream/options.h"

#include <cmath>

#include "vorla/stream/schedule.h"

namespace Vorla {

Status CheckOptions(const StreamOptions& options) {
  // The negated test also rejects NaN, since any comparison with NaN is false.
  if (options.rate && !(std::isfinite(*options.rate) && *options.rate > 0)) {
    return BadUsage("--rate", "expected a positive finite number of messages per second");
  }
  if (options.speed && !(std::isfinite(*options.speed) && *options.speed > 0)) {
    return BadUsage("--speed", "expected a positive finite factor");
  }
  // The schedules say which pace they can keep.
  if (options.rate && !PeriodicSchedule::Rate(0, *options.rate)) {
    return BadUsage("--rate", "outside 0.000001 to 10^12");
  }
  // With start 0, no maximum gap and a loop span of 0, only the speed can make Create fail.
  if (options.speed && !EventTimeSchedule::Create(0, {*options.speed, std::nullopt, 0})) {
    return BadUsage("--speed", "outside 0.000001 to 10^12");
  }
  if (options.speed && options.timeColumn.empty()) return BadUsage("", "--speed needs --time-column");
  if (options.live && options.timeColumn.empty()) return BadUsage("", "--live needs --time-column");
  if (options.maxGapMs && !options.speed) return BadUsage("", "--max-gap needs --speed");
  // plan.cpp later multiplies this by 10^6 into int64 nanoseconds, and this bound keeps that
  // product from overflowing.
  if (options.maxGapMs && *options.maxGapMs > static_cast<uint64_t>(INT64_MAX / 1000000)) {
    return BadUsage("--max-gap", "too long");
  }
  // The plan narrows the partition to int32_t, so it is checked here against that type's range.
  if (options.partition && (*options.partition < 0 || *options.partition > INT32_MAX)) {
    return BadUsage("--partition", "expected a partition number from 0");
  }
  return {};
}

}  // namespace Vorla
