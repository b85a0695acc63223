#include "vorla/stream/stream_stats.h"

#include <gtest/gtest.h>

#include <ostream>

namespace Vorla {

void PrintTo(const SecondStats& row, std::ostream* out) {
  *out << "{second " << row.second << ", sent " << row.sent << ", delivered " << row.delivered << ", failed "
       << row.failed << ", p99 ";
  if (row.latenessP99Ns) {
    *out << *row.latenessP99Ns;
  } else {
    *out << "none";
  }
  *out << "}";
}

}  // namespace Vorla

namespace {

using Vorla::SecondStats;
using Vorla::StreamStats;

constexpr int64_t kStart = 7000000000;
constexpr int64_t kMs = 1000000;
constexpr int64_t kSecond = 1000000000;

TEST(StreamStats, NothingBeforeTheFirstEvent) {
  const StreamStats stats(kStart);
  EXPECT_TRUE(stats.PerSecond().empty());
  EXPECT_EQ(stats.Lateness().Count(), 0u);
  EXPECT_EQ(stats.DeliveryLatency().Count(), 0u);
}

TEST(StreamStats, CountsEachEventInItsSecond) {
  StreamStats stats(kStart);
  // Durations under 256 ns, which the histograms keep exactly.
  // Second 0: 100 paced sends, 1 to 100 ns late; 99 delivered 200 ns after; one failure.
  for (int64_t i = 1; i <= 100; ++i) stats.Sent(kStart + i * kMs, i);
  for (int64_t i = 1; i <= 99; ++i) stats.Delivered(kStart + i * kMs + 200, 200);
  stats.Failed(kStart + 999 * kMs);
  // Seconds 1 and 2: nothing. Second 3: two sends, 150 and 140 ns late; the last delivery.
  stats.Sent(kStart + 3 * kSecond, 150);
  stats.Sent(kStart + 3 * kSecond + 10, 140);
  stats.Delivered(kStart + 3 * kSecond + 20, 250);
  // Second 4: an unpaced send, then a report timed back in second 3 that counts in second 4.
  stats.Sent(kStart + 4 * kSecond, std::nullopt);
  stats.Failed(kStart + 3 * kSecond + 30);

  const std::vector<SecondStats> expected = {
      {0, 100, 99, 1, 99},
      {1, 0, 0, 0, std::nullopt},
      {2, 0, 0, 0, std::nullopt},
      {3, 2, 1, 0, 150},
      {4, 1, 0, 1, std::nullopt},
  };
  EXPECT_EQ(stats.PerSecond(), expected);
  // The second in progress stays open: reading it does not close it.
  stats.Sent(kStart + 4 * kSecond + 1, 10);
  EXPECT_EQ(stats.PerSecond().back(), (SecondStats{4, 2, 0, 1, 10}));

  EXPECT_EQ(stats.Lateness().Count(), 103u);
  EXPECT_EQ(stats.Lateness().Max(), 150);
  EXPECT_EQ(stats.Lateness().Percentile(0.5), 51);  // 1..100, 150, 140 and 10: rank 52 is 51
  EXPECT_EQ(stats.DeliveryLatency().Count(), 100u);
  EXPECT_EQ(stats.DeliveryLatency().Percentile(0.99), 200);
  EXPECT_EQ(stats.DeliveryLatency().Max(), 250);
}

TEST(StreamStats, EventsBeforeTheStartCountInSecondZero) {
  StreamStats stats(kStart);
  stats.Sent(kStart - kSecond, 0);
  stats.Delivered(kStart + 1500 * kMs, kMs);
  const std::vector<SecondStats> expected = {{0, 1, 0, 0, 0}, {1, 0, 1, 0, std::nullopt}};
  EXPECT_EQ(stats.PerSecond(), expected);
}

}  // namespace
