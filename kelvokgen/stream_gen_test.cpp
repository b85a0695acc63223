// StreamGEN inside the test process: the row cursor, the interrupt handler, delivery reports and
// the loop's pace. No broker is involved: the producer points at a closed port, which Init and
// Run must not wait for. Publishing to a real broker is tested by the programs in e2e/.
#include "kelvokgen/stream_gen.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/capture.h"
#include "testing/table_builder.h"
#include "testing/temp_dir.h"

namespace {

using testsupport::TableBuilder;

// A table with one INT column "id" holding 10, 11, ... for `rows` rows.
TableBuilder IdTable(int rows) {
  std::vector<int32_t> ids;
  for (int r = 0; r < rows; ++r) ids.push_back(10 + r);
  TableBuilder table(rows);
  table.Int32("id", ids);
  return table;
}

TEST(StreamGenUpdateCurrent, CyclesThroughTheRowsAndWrapsToRowZero) {
  struct Case {
    int rows;
    std::vector<std::string> messages;  // of five calls in a row
    std::vector<long> cursors;          // CurrentRow after each call
  };
  const std::vector<Case> cases = {
      {3, {"{\"id\":10}", "{\"id\":11}", "{\"id\":12}", "{\"id\":10}", "{\"id\":11}"}, {1, 2, 0, 1, 2}},
      {1, {"{\"id\":10}", "{\"id\":10}", "{\"id\":10}", "{\"id\":10}", "{\"id\":10}"}, {0, 0, 0, 0, 0}},
      // No rows: the cursor stays at 0 and no cell renders.
      {0,
       {"{\"id\":NULL}", "{\"id\":NULL}", "{\"id\":NULL}", "{\"id\":NULL}", "{\"id\":NULL}"},
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    ByteStream stream(false);
    IdTable(c.rows).AddRecords(stream);
    StreamGEN gen;
    ASSERT_TRUE(gen.Table.Load(&stream, false));  // an own copy: the stream may go
    std::vector<std::string> messages;
    std::vector<long> cursors;
    for (int i = 0; i < 5; ++i) {
      gen.UpdateCurrent();
      messages.push_back(gen.Message);
      cursors.push_back(gen.CurrentRow);
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(cursors, c.cursors);
  }
}

TEST(StreamGenStop, WritesItsLineClearsRunAndKeepsErrno) {
  run = 1;
  int errnoAfter = 0;
  const auto out = testsupport::CaptureOutput([&] {
    errno = EAGAIN;
    StreamGEN::stop(SIGINT);
    errnoAfter = errno;
  });
  EXPECT_EQ(errnoAfter, EAGAIN);
  EXPECT_EQ(out.out, "Got STOP\n");
  EXPECT_EQ(run, 0);
  run = 1;
}

TEST(StreamGenDeliveryReport, OneLinePerReport) {
  const std::vector<std::pair<rd_kafka_resp_err_t, std::string>> cases = {
      {RD_KAFKA_RESP_ERR_NO_ERROR, "Message delivery success: Success\n"},
      {RD_KAFKA_RESP_ERR__MSG_TIMED_OUT, "Message delivery failed: Local: Message timed out\n"},
      {RD_KAFKA_RESP_ERR__TRANSPORT, "Message delivery failed: Local: Broker transport failure\n"},
  };
  for (const auto& [err, line] : cases) {
    rd_kafka_message_t message{};
    message.err = err;
    const auto out = testsupport::CaptureOutput([&] { StreamGEN::dr_msg_cb(nullptr, &message, nullptr); });
    EXPECT_EQ(out.out, line);
  }
}

// A generator on a real table file, its producer aimed at a closed port, run until a SIGINT
// that is sent to the running thread after `delay`.
class StreamGenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    run = 1;
    path_ = dir_.WriteFile("ids.vorla", IdTable(3).FileBytes());
    gen_.Brokers = "127.0.0.1:1";
  }
  void TearDown() override {
    std::signal(SIGINT, SIG_DFL);
    run = 1;
  }

  // Init, Run until interrupted, Quit. Returns the seconds Run took; the output lines go to
  // `lines`.
  double RunInterrupted(unsigned long updateRate, std::chrono::milliseconds delay,
                        std::vector<std::string>& lines) {
    double seconds = 0;
    const auto out = testsupport::CaptureOutput([&] {
      if (!gen_.Init(path_, updateRate)) return;
      const pthread_t runner = pthread_self();
      std::thread interrupter([&] {
        std::this_thread::sleep_for(delay);
        pthread_kill(runner, SIGINT);
      });
      const auto start = std::chrono::steady_clock::now();
      gen_.Run();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      interrupter.join();
      // Nothing is delivered (no broker), so the queue counts every message produced.
      queued_ = rd_kafka_outq_len(gen_.Producer);
      gen_.Quit();
    });
    output_ = out.out;
    for (size_t start = 0, end; (end = out.out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out.out.substr(start, end - start));
    }
    return seconds;
  }

  testsupport::TempDir dir_;
  std::string path_;
  StreamGEN gen_;
  std::string output_;
  int queued_ = 0;
};

TEST_F(StreamGenRun, InterruptLetsTheCurrentSleepRunToItsEnd) {
  // Interrupted 100 ms into a 600 ms sleep, the loop sleeps the rest, then stops: one message.
  std::vector<std::string> lines;
  const double seconds = RunInterrupted(600, std::chrono::milliseconds(100), lines);
  EXPECT_GE(seconds, 0.55);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(gen_.CurrentRow, 1);
  // "Got STOP" bypasses stdio, so in this process it lands ahead of the buffered lines; the
  // program makes its standard output line-buffered to keep the order (checked in e2e/).
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Got STOP"), 1);
  lines.erase(std::remove(lines.begin(), lines.end(), "Got STOP"), lines.end());
  const std::vector<std::string> tail = {"Running StreamGEN", "Closing Kafka producer", "Exiting StreamGEN"};
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), tail);
  EXPECT_EQ(gen_.Producer, nullptr);
  EXPECT_EQ(gen_.Topic, nullptr);
}

TEST_F(StreamGenRun, IntervalBeyondTheSignedRangeMeansNoPause) {
  // 2^63 ms and more is negative as a signed interval: messages follow at once, hundreds in
  // 100 ms, and the interrupt has no sleep to wait for.
  std::vector<std::string> lines;
  const double seconds = RunInterrupted(1ul << 63, std::chrono::milliseconds(100), lines);
  EXPECT_LT(gen_.UpdateRate, 0);
  EXPECT_LT(seconds, 5.0);
  EXPECT_GT(queued_, 100);
  // Captured output is fully buffered here and the error lines fill whole buffers, so the
  // line written straight to the descriptor may land inside another line; it is one write.
  EXPECT_NE(output_.find("Got STOP\n"), std::string::npos);
  EXPECT_EQ(lines.back(), "Exiting StreamGEN");
}

}  // namespace
