// The send loop over a loaded table, handing its messages to a dry run's sink that writes them to
// a temporary file.
#include "vorla/stream/send_loop.h"

#include <gtest/gtest.h>

#include <librdkafka/rdkafka.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bytestream/byte_stream.h"
#include "kafka/client_events.h"
#include "testing/capture.h"
#include "testing/table_builder.h"
#include "util/clock.h"
#include "vorla/stream/run_schedule.h"

namespace Vorla {
namespace {

using testsupport::TableBuilder;

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();  // the null of a BIG INT cell

struct Sent {
  std::string lines;  // as the dry run writes them
  SendOutcome outcome;
  std::string err;
};

class SendLoopTest : public testing::Test {
 protected:
  void Load(const TableBuilder& builder) {
    stream_ = ByteStream(false);
    builder.AddRecords(stream_);
    ASSERT_TRUE(table_.Load(&stream_, true));
  }

  // Runs a loop over the table with the plan of `options`, unpaced unless they say otherwise;
  // up to `storeBytes` of the rows' messages are kept for reuse (0: none).
  Sent Send(const StreamOptions& options, size_t storeBytes = 0) {
    Sent sent;
    StreamPlan plan;
    const Status planned = MakePlan(options, table_, plan);
    EXPECT_TRUE(planned) << planned.Error().Message();
    std::FILE* file = std::tmpfile();
    if (!planned || file == nullptr) return sent;
    std::optional<EncodedRows> stored;
    if (storeBytes > 0) stored.emplace(storeBytes);
    DryRunSink sink(file);
    StreamStats stats(0);
    const testsupport::Captured printed = testsupport::CaptureOutput([&] {
      SendLoop loop({plan, table_, sink, stored ? &*stored : nullptr, StartSchedule(plan), stats});
      sent.outcome = loop.Run();
    });
    sent.err = printed.err;
    std::rewind(file);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) sent.lines.append(buffer, n);
    std::fclose(file);
    return sent;
  }

  static StreamOptions Unpaced() {
    StreamOptions options;
    options.intervalMs = 0;
    return options;
  }

  ByteStream stream_{false};
  MiniFrad table_;
};

// The rows of a replay from --start, round to row 0 and on, up to the count; each instance sends
// its share of them (by row, or by key: every row of a key in one share), in that order, whether
// rows are kept for reuse or not, or only the first few of them.
TEST_F(SendLoopTest, SharesOfTheReplayInSendingOrder) {
  Load(TableBuilder(5).Int32("id", {0, 1, 2, 3, 4}).Text("k", {"a", "b", "c", "a", "b"}));
  // The rows' ids in the order their messages were written.
  const auto ids = [](const std::string& lines) {
    std::vector<int> out;
    for (size_t at = 0; (at = lines.find("\"value\":\"", at)) != std::string::npos; ++at) {
      out.push_back(lines[at + 9] - '0');
    }
    return out;
  };
  // Rows 3, 4, 0, 1, 2, 3, 4, 0 of the replay, shared by the row number or by the key's hash,
  // which is the same on every machine: FNV-1a of "a" and "c" is even, of "b" odd.
  const struct {
    const char* instance;
    const char* key;
    std::vector<int> ids;
  } cases[] = {
      {"", "", {3, 4, 0, 1, 2, 3, 4, 0}}, {"0/2", "", {4, 0, 2, 4, 0}}, {"1/2", "", {3, 1, 3}},
      {"0/2", "k", {3, 0, 2, 3, 0}},      {"1/2", "k", {4, 1, 4}},
  };
  StreamOptions options = Unpaced();
  options.format = RowFormat::Format::kCsv;
  options.start = 3;
  options.count = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.instance) + " " + c.key);
    options.instance = c.instance;
    options.keyColumn = c.key;
    const std::string lines = Send(options).lines;
    EXPECT_EQ(ids(lines), c.ids);
    EXPECT_EQ(Send(options, 1 << 20).lines, lines);
    EXPECT_EQ(Send(options, 2 * (4 + sizeof(StoredRow))).lines, lines);  // room for two rows
  }
}

// Rows without an event time and rows whose time goes backwards within their pass are counted
// once, the same whether they pace the run (--speed) or only stamp the messages; the first row
// without one is noted as it is sent.
TEST_F(SendLoopTest, EventTimesCountedOnceHoweverPaced) {
  const int64_t t0 = 1706702400 * kSecond;
  Load(TableBuilder(5).Int64("t", {t0, kNoTime, t0 + 2 * kSecond, t0 + kSecond, t0 + 3 * kSecond}));
  StreamOptions options = Unpaced();
  options.timeColumn = "t";
  options.timeUnit = EpochUnit::kNanos;
  options.count = 10;  // two passes
  for (const bool paced : {false, true}) {
    SCOPED_TRACE(paced);
    if (paced) options.speed = 1e6;  // a second of event time in a microsecond
    const Sent sent = Send(options);
    EXPECT_EQ(sent.outcome.totals.sent, 10u);
    EXPECT_EQ(sent.outcome.eventTimes.unparsedTime, 2u);
    EXPECT_EQ(sent.outcome.eventTimes.outOfOrder, 2u);
    EXPECT_EQ(sent.err,
              "vorla stream: row 1: no event time in column 't'; sent unpaced (further such rows are "
              "counted)\n");
  }
}

// --live: the first row sent happens at the schedule's start, and every pass moves one span on.
TEST_F(SendLoopTest, LiveStampsStartAtTheStartAndMoveOnEachPass) {
  const int64_t t0 = 1706702400 * kSecond;
  Load(TableBuilder(3).Int64("t", {t0, t0 + 100000000, t0 + 400000000}));
  StreamOptions options = Unpaced();
  options.timeColumn = "t";
  options.timeUnit = EpochUnit::kNanos;
  options.live = true;
  options.start = 1;
  options.count = 5;
  // A start just past, in whole milliseconds, so that every stamp is a whole number of them.
  options.startAt = std::to_string(AppCore::Tools::WallClockNs() / 1000000);
  const int64_t startMs = std::stoll(options.startAt);
  std::vector<int64_t> stamps;
  const std::string lines = Send(options).lines;
  for (size_t at = 0; (at = lines.find("\"timestamp\":", at)) != std::string::npos; ++at) {
    stamps.push_back(std::stoll(lines.substr(at + 12)) - startMs);
  }
  // Rows 1 and 2, then rows 0, 1 and 2 moved by the span: 400 ms from the first event time to
  // the latest, plus the median gap of 100 ms.
  EXPECT_EQ(stamps, (std::vector<int64_t>{0, 300, 400, 500, 800}));
}

// A cluster that refuses the client mid-run (a TLS failure, as librdkafka reports it after a
// reconnection) can deliver nothing more: the run stops at once with the reason as its end,
// rather than sending on and then waiting out the flush timeout.
TEST_F(SendLoopTest, ARefusalOfTheClusterEndsTheRunAtOnceWithItsReason) {
  Load(TableBuilder(3).Int32("id", {1, 2, 3}));
  StreamOptions options;
  options.intervalMs = 10;  // looping without end: only the refusal stops it
  options.flushTimeoutMs = 60000;
  StreamPlan plan;
  ASSERT_TRUE(MakePlan(options, table_, plan));
  Kafka::ClientEvents events("test: ", false);
  events.Silence();
  Kafka::SetupFailure failure;
  const auto producer = Kafka::Producer::Create({"127.0.0.1:1", {}, "t", &events}, failure);
  ASSERT_NE(producer, nullptr) << failure.reason;
  static const volatile std::sig_atomic_t kNoStop = 0;
  ProducerSink sink(*producer, kNoStop, events, "127.0.0.1:1");
  StreamStats stats(0);
  std::thread refusal([&events] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    events.Error(RD_KAFKA_RESP_ERR__SSL,
                 "ssl://127.0.0.1:1/bootstrap: SSL handshake failed: error:0A000086:SSL routines::certificate "
                 "verify failed: broker certificate could not be verified (after 5ms in state SSL_HANDSHAKE)");
  });
  const int64_t started = AppCore::Tools::MonotonicNs();
  SendLoop loop({plan, table_, sink, nullptr, StartSchedule(plan), stats});
  const SendOutcome outcome = loop.Run();
  const int64_t took = AppCore::Tools::MonotonicNs() - started;
  refusal.join();
  EXPECT_GT(outcome.totals.sent, 0u);
  EXPECT_EQ(outcome.totals.delivered, 0u);
  EXPECT_LT(took, 10 * kSecond);  // far from the 60 s flush timeout
  ASSERT_FALSE(outcome.end.Ok());
  EXPECT_EQ(outcome.end.Error().Message(),
            "TLS handshake with broker 127.0.0.1:1 failed: certificate verify failed: broker certificate could not be "
            "verified");
}

}  // namespace
}  // namespace Vorla
