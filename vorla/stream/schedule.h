// Due times of paced sends for vorla stream. Pure arithmetic: the caller reads the clock and
// passes times in; every time is a count of nanoseconds on the caller's clock (monotonic).
//
// Rates and speeds are taken to the nearest millionth (R = 0.2 is 200000 millionths) and every
// due time is then computed exactly in integers from the message's position, rounded down to
// the nanosecond: no period is ever rounded and added up, so nothing drifts over a long run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Vorla {

// Message k (from 0) is due at start + floor(k × period), with a period that is a ratio of
// integers: a whole interval, or 10^9 / R nanoseconds for R messages per second. A zero
// interval is unpaced: every message is due at start. Due times past the end of int64_t read
// as its maximum.
class PeriodicSchedule {
 public:
  // One message every `intervalNs` nanoseconds; 0 for unpaced.
  static PeriodicSchedule Interval(int64_t start, uint64_t intervalNs);
  // R messages per second, R > 0 and finite. Nothing when R rounds to fewer than one millionth
  // of a message per second or exceeds 10^12 per second.
  static std::optional<PeriodicSchedule> Rate(int64_t start, double rate);

  bool Unpaced() const { return periodNum_ == 0; }
  int64_t Due(uint64_t k) const;
  // How many messages, counted from message 0, are due at or before `now`: the caller that has
  // sent `sent` of them sends DueBy(now) − sent now, in one batch if it likes. Unpaced: the
  // maximum of uint64_t.
  uint64_t DueBy(int64_t now) const;

 private:
  PeriodicSchedule(int64_t start, unsigned __int128 periodNum, unsigned __int128 periodDen)
      : start_(start), periodNum_(periodNum), periodDen_(periodDen) {}

  int64_t start_;
  unsigned __int128 periodNum_;  // the period is periodNum_ / periodDen_ nanoseconds
  unsigned __int128 periodDen_;
};

// The timing of one pass over a table, from its event times in row order (rows without an event
// time left out).
struct LoopTiming {
  // The median of the positive gaps between consecutive event times (the lower middle one when
  // their number is even); 0 when there is none.
  int64_t medianGap = 0;
  // How far the next pass's event times are shifted: the largest event time minus the first,
  // plus the median gap. A pass's first row then comes one median gap after the previous pass's
  // latest row, and event times shifted pass after pass by this span never go backwards from
  // one pass to the next.
  int64_t span = 0;
};
LoopTiming MeasureLoop(std::span<const int64_t> eventTimes);

// Event-time pacing at X times the speed of the rows' own event times. The first row with an
// event time t_first is due at start; a later row with event time t is due at
// start + floor((t − t_first) / X), except that:
// - a row without an event time, or whose event time is earlier than the latest one seen, is
//   due at once (at the previous row's due time; the run counts such rows, event_order.h);
// - no row is due more than the maximum gap, when there is one, after the previous row: the
//   due time is cut to that, and every later row comes earlier by the amount cut;
// - after NextLoop() the rows' event times count as shifted by the loop span once more, so the
//   first row of the next pass is one median gap after the last one (a wait cut to the maximum
//   gap like any other).
// Within a pass due times are exact; each cut and each new pass rounds once, by under 1 ns.
// Due times past the end of int64_t read as its maximum.
class EventTimeSchedule {
 public:
  struct Options {
    double speed = 1;                 // X > 0
    std::optional<int64_t> maxGapNs;  // the longest wait between consecutive rows; none: no cap
    int64_t loopSpan = 0;             // LoopTiming::span of the table
  };
  // Nothing when the speed is not finite or rounds outside [10^-6, 10^12], or the maximum gap
  // or the loop span is negative.
  static std::optional<EventTimeSchedule> Create(int64_t start, const Options& options);

  // The due time of the next row, in the order the rows are sent.
  int64_t Next(std::optional<int64_t> eventTime);
  // The next row starts another pass over the table.
  void NextLoop();

 private:
  EventTimeSchedule(int64_t start, int64_t speedMillionths, const Options& options)
      : speedMillionths_(speedMillionths), maxGapNs_(options.maxGapNs), loopSpan_(options.loopSpan),
        lastDue_(start) {}

  int64_t speedMillionths_;
  std::optional<int64_t> maxGapNs_;
  int64_t loopSpan_;
  // Due times are anchorDue_ + (t − anchorEvent_) / X. The anchor moves on a cut and on a new
  // pass (to the latest row, in the new pass's terms), so it stays in the table's own range
  // however many passes are made.
  bool anchored_ = false;
  int64_t anchorEvent_ = 0;
  int64_t anchorDue_ = 0;
  int64_t latestEvent_ = 0;  // the latest event time seen, in the current pass's terms
  int64_t lastDue_;
};

}  // namespace Vorla
