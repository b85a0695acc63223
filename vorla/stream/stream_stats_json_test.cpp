/*
 * Checks StreamStatsJson's exact text for a paced run with idle seconds, for a run with no events
 * and extreme totals, and for how durations round to milliseconds. Each StreamStats starts at 0,
 * so event times in nanoseconds map straight to seconds of the run.
 */
#include "vorla/stream/stream_stats_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Vorla::StreamStats;
using Vorla::StreamStatsJson;

constexpr int64_t kMs = 1000000;

TEST(StreamStatsJson, PacedRun) {
  StreamStats stats(0);
  // 123456789 ns rounds to 123457 µs, shown as 123.457, and one sample makes p50, p99 and max
  // equal.
  stats.Sent(500 * kMs, 123456789);
  stats.Delivered(900 * kMs, 2500000);
  // At 2.1 s this opens second 2 and closes second 1 with zero counts and no lateness, so
  // per_second has three rows.
  stats.Failed(2100 * kMs);
  Vorla::StreamTotals totals;
  totals.sent = 1;
  totals.delivered = 1;
  totals.failed = 1;
  totals.seconds = 2.25;
  totals.sendingSeconds = 1.125;
  // The expected text shows that {3, 4} fills out_of_order with 3 and unparsed_time with 4.
  EXPECT_EQ(StreamStatsJson(totals, stats, {3, 4}),
            "{\"sent\":1,\"delivered\":1,\"failed\":1,\"undelivered\":0,\"seconds\":2.250,\"sending_seconds\":1.125,\n"
            "\"lateness_ms\":{\"p50\":123.457,\"p99\":123.457,\"max\":123.457},\n"
            "\"delivery_latency_ms\":{\"p50\":2.500,\"p99\":2.500,\"max\":2.500},\n"
            "\"out_of_order\":3,\"unparsed_time\":4,\n"
            "\"per_second\":[\n"
            "{\"second\":0,\"sent\":1,\"delivered\":1,\"failed\":0,\"lateness_p99_ms\":123.457},\n"
            "{\"second\":1,\"sent\":0,\"delivered\":0,\"failed\":0,\"lateness_p99_ms\":null},\n"
            "{\"second\":2,\"sent\":0,\"delivered\":0,\"failed\":1,\"lateness_p99_ms\":null}\n"
            "]}\n");
}

TEST(StreamStatsJson, RunWithoutEvents) {
  const StreamStats stats(0);
  Vorla::StreamTotals totals;
  // The largest uint64_t must print in full. The NaN seconds print as null, while the zero
  // sending_seconds prints 0.000.
  totals.undelivered = 18446744073709551615u;
  totals.seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(StreamStatsJson(totals, stats, {}),
            "{\"sent\":0,\"delivered\":0,\"failed\":0,\"undelivered\":18446744073709551615,\"seconds\":null,\"sending_seconds\":0.000,\n"
            "\"lateness_ms\":{\"p50\":null,\"p99\":null,\"max\":null},\n"
            "\"delivery_latency_ms\":{\"p50\":null,\"p99\":null,\"max\":null},\n"
            "\"out_of_order\":0,\"unparsed_time\":0,\n"
            "\"per_second\":[]}\n");
}

// Durations are milliseconds with three decimals, rounded half up to the microsecond.
TEST(StreamStatsJson, DurationsInMilliseconds) {
  const struct {
    int64_t ns;
    const char* ms;
  } cases[] = {
      {0, "0.000"},
      {499, "0.000"},
      {500, "0.001"},
      {1499, "0.001"},
      {20 * kMs, "20.000"},
      {999999500, "1000.000"},
      {std::numeric_limits<int64_t>::max(), "9223372036854.776"},
  };
  for (const auto& c : cases) {
    StreamStats stats(0);
    stats.Sent(0, c.ns);  // one sample: its percentiles are exact
    const std::string json = StreamStatsJson({}, stats, {});
    // The histogram's max and the single second's p99 must both carry the same rendering.
    EXPECT_NE(json.find(std::string("\"max\":") + c.ms + "}"), std::string::npos) << c.ns << "\n" << json;
    EXPECT_NE(json.find(std::string("\"lateness_p99_ms\":") + c.ms + "}"), std::string::npos) << c.ns << "\n" << json;
  }
}

}  // namespace
