/*
 * Checks the pacing arithmetic of a stream run against tables of cases with worked numbers.
 * PeriodicSchedule gives message k's absolute due time (Due) and, for a clock reading, how many
 * messages are due by then (DueBy); a random sweep checks that the two agree. MeasureLoop reduces
 * a table's event times to a median gap and a span. EventTimeSchedule takes that span as an option
 * and turns rows' event times into due times through Next, with NextLoop called before the first
 * row of each later pass.
 */
#include "vorla/stream/schedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using Vorla::EventTimeSchedule;
using Vorla::PeriodicSchedule;

// Due times are compared after subtracting it, so a schedule that left its start out of the
// arithmetic would fail every case.
constexpr int64_t kStart = 5000000000;  // a clock that does not start at 0
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000000000;

// Each case checks Due(k) as a whole, rounded down once: at rate 3, k=1 gives floor(10^9/3) =
// 333333333 ns and k=3 lands exactly on a second. In the last case 10^12 messages at 10^-6 per
// second would take 10^18 s, so Due is expected to return the largest int64_t.
TEST(PeriodicSchedule, DueTimes) {
  const struct {
    const char* name;
    PeriodicSchedule schedule;
    uint64_t k;
    int64_t due;  // after start
  } cases[] = {
      {"interval first", PeriodicSchedule::Interval(kStart, 100 * kMs), 0, 0},
      {"interval", PeriodicSchedule::Interval(kStart, 100 * kMs), 7, 700 * kMs},
      {"unpaced", PeriodicSchedule::Interval(kStart, 0), 1000000, 0},
      {"rate 0.2", *PeriodicSchedule::Rate(kStart, 0.2), 3, 15 * kSecond},
      {"rate 3, k=1 rounds down", *PeriodicSchedule::Rate(kStart, 3), 1, 333333333},
      {"rate 3, k=2 rounds down", *PeriodicSchedule::Rate(kStart, 3), 2, 666666666},
      {"rate 3, k=3 exact", *PeriodicSchedule::Rate(kStart, 3), 3, kSecond},
      // A rounded period added up would be 333333333 × 10^9: a third of a second short.
      {"rate 3, k=10^9", *PeriodicSchedule::Rate(kStart, 3), 1000000000, 333333333333333333},
      {"rate 250000, k=10^9", *PeriodicSchedule::Rate(kStart, 250000), 1000000000, 4000 * kSecond},
      {"rate 0.1 (not exact in binary)", *PeriodicSchedule::Rate(kStart, 0.1), 100000000,
       10 * kSecond * 100000000},
      {"rate 7, k=10^10", *PeriodicSchedule::Rate(kStart, 7), 10000000000, 1428571428571428571},
      {"far past int64", *PeriodicSchedule::Rate(kStart, 1e-6), 1000000000000,
       std::numeric_limits<int64_t>::max() - kStart},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.schedule.Due(c.k) - kStart, c.due) << c.name;
  }
}

// Accepted rates run from 10^-6 to 10^12 per second, both ends included; zero, negative, infinite
// and NaN rates give no schedule.
TEST(PeriodicSchedule, RefusesRatesOutsideRange) {
  for (const double rate : {0.0, -1.0, 4e-7, 2e12, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_FALSE(PeriodicSchedule::Rate(kStart, rate)) << rate;
  }
  EXPECT_TRUE(PeriodicSchedule::Rate(kStart, 1e-6));
  EXPECT_TRUE(PeriodicSchedule::Rate(kStart, 1e12));
}

// DueBy(now) counts the messages due at or before now, message 0 included: at 1 s and 250000 per
// second that is 250000 + 1. Above one per nanosecond several come due on one tick: 3 at the
// start, 6 a nanosecond later.
TEST(PeriodicSchedule, DueByCounts) {
  const PeriodicSchedule interval = PeriodicSchedule::Interval(kStart, 100 * kMs);
  const PeriodicSchedule third = *PeriodicSchedule::Rate(kStart, 3);
  const PeriodicSchedule high = *PeriodicSchedule::Rate(kStart, 250000);  // one every 4 µs
  const PeriodicSchedule beyondNs = *PeriodicSchedule::Rate(kStart, 3e9);  // 3 per ns
  const struct {
    const char* name;
    const PeriodicSchedule& schedule;
    int64_t now;  // after start
    uint64_t due;
  } cases[] = {
      {"before start", interval, -1, 0},
      {"at start", interval, 0, 1},
      {"just before the second", interval, 100 * kMs - 1, 1},
      {"at the second", interval, 100 * kMs, 2},
      {"third, below 1/3 s", third, 333333332, 1},
      {"third, at floor(1/3 s)", third, 333333333, 2},
      {"third, at 1 s", third, kSecond, 4},
      {"high rate, one second", high, kSecond, 250001},
      {"high rate, an hour", high, 3600 * kSecond, 900000001},
      {"high rate, between", high, 3999, 1},
      {"faster than the clock", beyondNs, 0, 3},
      {"faster than the clock, 1 ns", beyondNs, 1, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.schedule.DueBy(kStart + c.now), c.due) << c.name;
  }
  // Unpaced, every message counts as due even before the start: DueBy returns the largest
  // uint64_t.
  EXPECT_EQ(PeriodicSchedule::Interval(kStart, 0).DueBy(kStart - 1), std::numeric_limits<uint64_t>::max());
}

// DueBy and Due agree: with n = DueBy(now), message n − 1 is due by now and message n is not.
TEST(PeriodicSchedule, DueByAgreesWithDue) {
  // A fixed seed keeps a failing reading reproducible.
  std::mt19937_64 rng(7);
  for (const double rate : {0.2, 3.0, 7.0, 1234.567, 250000.0, 3e7}) {
    const PeriodicSchedule schedule = *PeriodicSchedule::Rate(kStart, rate);
    for (int i = 0; i < 2000; ++i) {
      const int64_t now = kStart + static_cast<int64_t>(rng() % (1000 * static_cast<uint64_t>(kSecond)));
      const uint64_t n = schedule.DueBy(now);
      // Every reading is at or after the start, where message 0 is already due.
      ASSERT_GE(n, 1u);
      EXPECT_LE(schedule.Due(n - 1), now) << rate << " at " << now;
      EXPECT_GT(schedule.Due(n), now) << rate << " at " << now;
    }
  }
}

// The median is taken over the strictly positive gaps between consecutive rows, the lower middle
// when their number is even; the span is the latest time less the first row's, plus that median.
// In the backwards case the gaps 5, 35 and 1 remain, median 5, span 131 − 100 + 5 = 36.
TEST(MeasureLoop, MedianGapAndSpan) {
  const struct {
    const char* name;
    std::vector<int64_t> times;
    int64_t medianGap;
    int64_t span;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"one row", {42}, 0, 0},
      {"equal times", {5, 5, 5}, 0, 0},
      {"odd number of gaps", {0, 10, 40, 41}, 10, 51},
      {"even: lower middle", {0, 1, 3, 103, 1103}, 2, 1105},
      {"backwards and equal gaps left out", {100, 90, 95, 95, 130, 131}, 5, 36},
      {"latest row is not the last", {0, 50, 20, 30}, 10, 60},
  };
  for (const auto& c : cases) {
    const Vorla::LoopTiming timing = Vorla::MeasureLoop(c.times);
    EXPECT_EQ(timing.medianGap, c.medianGap) << c.name;
    EXPECT_EQ(timing.span, c.span) << c.name;
  }
}

struct Row {
  std::optional<int64_t> eventTime;  // none: the row has none
  bool nextLoop = false;             // the row starts another pass
};

// The due times (after start) of rows sent in order.
std::vector<int64_t> DueTimes(const EventTimeSchedule::Options& options, const std::vector<Row>& rows) {
  // A refused Create fails the test and yields no due times.
  std::optional<EventTimeSchedule> schedule = EventTimeSchedule::Create(kStart, options);
  EXPECT_TRUE(schedule);
  if (!schedule) return {};
  std::vector<int64_t> due;
  for (const Row& row : rows) {
    // NextLoop comes before the row's Next, so that row is scheduled as the first of the new pass.
    if (row.nextLoop) schedule->NextLoop();
    due.push_back(schedule->Next(row.eventTime) - kStart);
  }
  return due;
}

// Options are speed, max gap and span. Event time elapsed is divided by speed and rounded as a
// whole, not gap by gap: at speed 3, rows 1, 2 and 3 ns in are due at 0, 0 and 1 ns. A row without
// a time, or earlier than the latest, is due with the row before. After NextLoop the first row
// sits one span past its pass's first row: with span 40 ms, t0 follows t0 + 30 ms by 10 ms.
TEST(EventTimeSchedule, DueTimes) {
  // Only differences between event times enter the due times, so their distance from the clock's
  // readings does not matter.
  constexpr int64_t t0 = 1700000000 * kSecond;  // event times are far from the clock's
  const std::vector<Row> uneven = {{t0}, {t0 + 10 * kMs}, {t0 + 10 * kMs}, {t0 + 1010 * kMs}, {t0 + 1013 * kMs}};
  const struct {
    const char* name;
    EventTimeSchedule::Options options;
    std::vector<Row> rows;
    std::vector<int64_t> due;
  } cases[] = {
      {"speed 1", {1, {}, 0}, uneven, {0, 10 * kMs, 10 * kMs, 1010 * kMs, 1013 * kMs}},
      {"speed 10", {10, {}, 0}, uneven, {0, kMs, kMs, 101 * kMs, 101300000}},
      {"speed 0.5", {0.5, {}, 0}, uneven, {0, 20 * kMs, 20 * kMs, 2020 * kMs, 2026 * kMs}},
      {"speed 3 rounds each time from the first row",
       {3, {}, 0},
       {{t0}, {t0 + 1}, {t0 + 2}, {t0 + 3}, {t0 + 3 * kSecond + 1}},
       {0, 0, 0, 1, kSecond}},
      {"backwards rows are due at once",
       {1, {}, 0},
       {{t0 + 100}, {t0 + 200}, {t0 + 150}, {t0 + 199}, {t0 + 200}, {t0 + 300}},
       {0, 100, 100, 100, 100, 200}},
      {"rows without time are due at once",
       {1, {}, 0},
       {{}, {t0}, {}, {t0 + 50}, {}},
       {0, 0, 0, 50, 50}},
      {"max gap cuts a wait and pulls later rows earlier",
       {1, 100 * kMs, 0},
       {{t0}, {t0 + 10 * kMs}, {t0 + 5 * kSecond}, {t0 + 5 * kSecond + 20 * kMs}, {t0 + 6 * kSecond}},
       {0, 10 * kMs, 110 * kMs, 130 * kMs, 230 * kMs}},
      {"max gap applies after the speed",
       {10, 100 * kMs, 0},
       {{t0}, {t0 + 900 * kMs}, {t0 + 2900 * kMs}},
       {0, 90 * kMs, 190 * kMs}},
      // A table 0, 10, 30 ms: median gap 10 ms, span 40 ms.
      {"a new pass comes one median gap after the last row",
       {1, {}, 40 * kMs},
       {{t0}, {t0 + 10 * kMs}, {t0 + 30 * kMs}, {t0, true}, {t0 + 10 * kMs}, {t0 + 30 * kMs}, {t0, true}},
       {0, 10 * kMs, 30 * kMs, 40 * kMs, 50 * kMs, 70 * kMs, 80 * kMs}},
      {"the wait into a new pass is cut like any other",
       {2, 3 * kMs, 40 * kMs},
       {{t0}, {t0 + 10 * kMs}, {t0 + 30 * kMs}, {t0, true}, {t0 + 10 * kMs}},
       {0, 3 * kMs, 6 * kMs, 9 * kMs, 12 * kMs}},
      {"a pass started past the first row wraps to the first row",
       {1, {}, 40 * kMs},
       {{t0 + 10 * kMs}, {t0 + 30 * kMs}, {t0, true}, {t0 + 10 * kMs}},
       {0, 20 * kMs, 30 * kMs, 40 * kMs}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DueTimes(c.options, c.rows), c.due) << c.name;
  }
}

// Many passes over a table with a long span: due times stay exact, the anchor never leaves the
// table's range.
TEST(EventTimeSchedule, ManyPassesDoNotDrift) {
  constexpr int64_t kDay = 86400 * kSecond;
  const std::vector<int64_t> table = {-300 * kDay, -200 * kDay, -100 * kDay};
  const Vorla::LoopTiming timing = Vorla::MeasureLoop(table);
  ASSERT_EQ(timing.span, 300 * kDay);
  // Speed 1000, no max gap, and the measured span, so each pass's first row, moved 300 days on,
  // follows the previous pass's last row by 100 days.
  std::optional<EventTimeSchedule> schedule = EventTimeSchedule::Create(0, {1000, {}, timing.span});
  ASSERT_TRUE(schedule);
  constexpr int64_t kPasses = 100000;  // 3·10^7 days of event time: past int64_t in ns
  int64_t due = 0;
  for (int64_t pass = 0; pass < kPasses; ++pass) {
    if (pass > 0) schedule->NextLoop();
    // Each row's due time replaces the last, so only the final one, after 3·10^5 − 1 gaps, is
    // checked.
    for (const int64_t t : table) due = schedule->Next(t);
  }
  // Rows 100 days apart, within and across passes, at speed 1000: 8640 s each.
  // No row of a later pass was taken for one out of order: each was due its full gap later.
  EXPECT_EQ(due, (3 * kPasses - 1) * (100 * kDay / 1000));
}

// Speed must be finite and at least 10^-6, and max gap and span not negative; zero for either of
// those is accepted.
TEST(EventTimeSchedule, RefusesBadOptions) {
  const struct {
    const char* name;
    EventTimeSchedule::Options options;
  } cases[] = {
      {"zero speed", {0, {}, 0}},
      {"negative speed", {-2, {}, 0}},
      {"speed under a millionth", {4e-7, {}, 0}},
      {"speed not finite", {std::numeric_limits<double>::infinity(), {}, 0}},
      {"negative max gap", {1, -1, 0}},
      {"negative span", {1, {}, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(EventTimeSchedule::Create(kStart, c.options)) << c.name;
  }
  EXPECT_TRUE(EventTimeSchedule::Create(kStart, {0.5, 0, 0}));
}

}  // namespace
