// A stream run's plan (see plan.h).
#include "vorla/stream/plan.h"

#include <cstdlib>
#include <string_view>

#include "util/clock.h"
#include "vorla/common/table_file.h"

namespace Vorla {

namespace {

// How far --start-at may lie from now, either way: instances started apart share a start minutes
// or hours away, and every schedule computed from it stays far inside int64 nanoseconds.
constexpr int64_t kStartAtReachNs = 7LL * 24 * 3600 * 1000000000;

Status CheckRows(const StreamOptions& options, const MiniFrad& table) {
  if (table.NbRows == 0) return Failure(options.path, "the table has no rows");
  if (options.start < 0 || options.start >= table.NbRows) {
    return BadUsage("", "--start " + std::to_string(options.start) + " is outside rows 0 to " +
                            std::to_string(table.NbRows - 1));
  }
  return {};
}

// This instance's share: --instance, else $VORLA_INSTANCE, else the whole table.
Status ShareOf(const StreamOptions& options, InstanceShare& share) {
  const char* fromEnvironment = options.instance.empty() ? std::getenv("VORLA_INSTANCE") : nullptr;
  // Both sides as views: a plain conditional would make a temporary std::string of them.
  const std::string_view text =
      fromEnvironment != nullptr ? std::string_view(fromEnvironment) : std::string_view(options.instance);
  if (text.empty() || ParseInstance(text, share)) return {};
  return BadUsage(fromEnvironment != nullptr ? "VORLA_INSTANCE" : "--instance",
                  "expected I/N with 0 <= I < N, got '" + std::string(text) + "'");
}

// --start-at on the wall clock, within kStartAtReachNs of now; none when not given.
Status StartAtOf(const StreamOptions& options, std::optional<int64_t>& wallNs) {
  if (options.startAt.empty()) return {};
  int64_t at = 0;
  if (!ParseStartAt(options.startAt, at)) {
    return BadUsage("--start-at",
                    "expected epoch milliseconds or an ISO 8601 date-time, got '" + options.startAt + "'");
  }
  const int64_t now = AppCore::Tools::WallClockNs();
  if (at > now + kStartAtReachNs || at < now - kStartAtReachNs) {
    return BadUsage("--start-at", options.startAt + " is more than 7 days from now");
  }
  wallNs = at;
  return {};
}

// The columns of --key and of each --header.
Status FindNamedColumns(const StreamOptions& options, const MiniFrad& table, StreamPlan& plan) {
  if (!options.keyColumn.empty()) {
    long column = 0;
    if (Status found = FindColumn(table, options.keyColumn, "--key", column); !found) return found;
    plan.keyColumn = column;
  }
  for (const std::string& header : options.headers) {
    const size_t equals = header.find('=');
    if (equals == std::string::npos || equals == 0) {
      return BadUsage("--header " + header, "expected NAME=COLUMN");
    }
    const std::string name = header.substr(equals + 1);
    long column = 0;
    if (Status found = FindColumn(table, name, "--header " + header, column); !found) return found;
    plan.headers.emplace_back(header.substr(0, equals), column);
  }
  return {};
}

// The --time-column, and with --speed or --live the timing of a pass over the table.
Status OpenEventTimes(const StreamOptions& options, const MiniFrad& table, StreamPlan& plan) {
  if (options.timeColumn.empty()) return {};
  EventTimeColumn column;
  if (Status opened = column.Open(table, options.timeColumn, options.timeUnit); !opened) return opened;
  plan.eventTime = column;
  plan.timeColumn = options.timeColumn;
  if (!options.speed && !options.live) return {};
  std::vector<int64_t> times;
  for (long r = 0; r < table.NbRows; ++r) {
    if (const std::optional<int64_t> t = plan.eventTime->At(r)) times.push_back(*t);
  }
  plan.loopTiming = MeasureLoop(times);
  // The first row sent with an event time, looking on from --start (and round to row 0).
  for (long i = 0; i < table.NbRows && !plan.firstEventTime; ++i) {
    plan.firstEventTime = plan.eventTime->At((options.start + i) % table.NbRows);
  }
  return {};
}

Pace PaceOf(const StreamOptions& options, const LoopTiming& loopTiming) {
  Pace pace;
  if (options.speed) {
    pace.byEventTime = EventTimeSchedule::Options{*options.speed, std::nullopt, loopTiming.span};
    if (options.maxGapMs) pace.byEventTime->maxGapNs = static_cast<int64_t>(*options.maxGapMs) * 1000000;
  }
  pace.rate = options.rate;
  pace.intervalNs = options.intervalMs * 1000000;
  return pace;
}

}  // namespace

Status MakePlan(const StreamOptions& options, const MiniFrad& table, StreamPlan& plan) {
  if (Status rows = CheckRows(options, table); !rows) return rows;
  if (Status share = ShareOf(options, plan.share); !share) return share;
  if (Status start = StartAtOf(options, plan.startAtWallNs); !start) return start;
  if (Status columns = FindNamedColumns(options, table, plan); !columns) return columns;
  if (Status times = OpenEventTimes(options, table, plan); !times) return times;
  plan.firstRow = static_cast<long>(options.start);
  plan.count = options.count;
  plan.loop = options.loop;
  plan.format = options.format;
  if (options.partition) plan.partition = static_cast<int32_t>(*options.partition);
  plan.live = options.live;
  plan.pace = PaceOf(options, plan.loopTiming);
  plan.flushTimeoutMs = options.flushTimeoutMs;
  return {};
}

}  // namespace Vorla
