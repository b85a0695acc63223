/*
 * Tests LineSplitter and FaultConsole. The Split helper feeds chunks to an 8-byte splitter and
 * collects each line with its cut flag. The fixture runs a three-broker mock cluster in this
 * process with topic "t" of two partitions. Commands go into the console through one pipe, and
 * NextAnswer reads its answers back from another, one line at a time. TearDown stops the console
 * before it closes the pipes and destroys the cluster, because the thread uses both until it is
 * joined.
 */
#include "tools/fault_console.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// Feeds `chunks` one after the other, then ends the stream; returns every (line, cut).
Lines Split(const std::vector<std::string>& chunks, size_t max_line) {
  Lines lines;
  // Each line is copied, because the view points into the splitter's buffer, which is cleared
  // right after the call.
  const LineSplitter::LineHandler collect = [&](std::string_view line, bool cut) {
    lines.emplace_back(std::string(line), cut);
  };
  LineSplitter splitter(max_line);
  for (const std::string& chunk : chunks) splitter.Feed(chunk, collect);
  splitter.Finish(collect);
  return lines;
}

// Every case uses a limit of 8 bytes. The four-chunk case fills the 8 bytes across two chunks; the
// third chunk then sets the cut and the rest is skipped up to the '\n'.
TEST(LineSplitterTest, CutsLinesAndBoundsTheirLength) {
  const struct {
    std::vector<std::string> chunks;
    Lines lines;
  } cases[] = {
      {{}, {}},
      {{"down 1\nup 1\n"}, {{"down 1", false}, {"up 1", false}}},
      {{"do", "wn 1\nu", "p 1"}, {{"down 1", false}, {"up 1", false}}},  // no final line end
      {{"down 1\r\n\n"}, {{"down 1", false}, {"", false}}},
      {{"12345678\n"}, {{"12345678", false}}},                            // exactly the limit
      {{"123456789\nup 1\n"}, {{"12345678", true}, {"up 1", false}}},
      {{"1234", "5678", "9abc", "def\nup 1"}, {{"12345678", true}, {"up 1", false}}},
      {{"123456789"}, {{"12345678", true}}},
      {{std::string("a\0b\n", 4)}, {{std::string("a\0b", 3), false}}},
  };
  for (const auto& c : cases) {
    // Prints the chunks of a failing case, so it can be told apart from the others.
    SCOPED_TRACE(testing::PrintToString(c.chunks));
    EXPECT_EQ(Split(c.chunks, 8), c.lines);
  }
}

// A three-broker mock cluster in this process and a console reading from a pipe; answers are
// read back line by line from another pipe.
class FaultConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char error_text[256];
    rd_kafka_conf_t* conf = rd_kafka_conf_new();
    ASSERT_EQ(rd_kafka_conf_set(conf, "log_level", "3", error_text, sizeof error_text),
              RD_KAFKA_CONF_OK);
    client_ = rd_kafka_new(RD_KAFKA_PRODUCER, conf, error_text, sizeof error_text);
    ASSERT_NE(client_, nullptr) << error_text;
    cluster_ = rd_kafka_mock_cluster_new(client_, 3);
    ASSERT_NE(cluster_, nullptr);
    // The options describe the same cluster; command bounds come from them, which the answers "a
    // broker is 1 to 3" and "a partition is 0 to 1" show.
    options_.brokers = 3;
    options_.partitions = 2;
    options_.topics = {"t"};
    ASSERT_EQ(rd_kafka_mock_topic_create(cluster_, "t", 2, 1), RD_KAFKA_RESP_ERR_NO_ERROR);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // The test writes commands into in[1], and the console reads them from in[0] and writes
    // answers into out[1].
    input_ = in[1];
    answers_ = fdopen(out[0], "r");
    console_out_ = fdopen(out[1], "w");
    console_ = std::make_unique<FaultConsole>(cluster_, options_, console_out_);
    ASSERT_TRUE(console_->Start(in[0]));
    console_input_ = in[0];
  }

  void TearDown() override {
    // The console is stopped first, so its thread is no longer reading input or writing answers
    // when these are closed.
    if (console_) console_->Stop();
    for (FILE* f : {answers_, console_out_}) {
      if (f != nullptr) std::fclose(f);
    }
    // input_ is -1 here if the test already closed it to end the input.
    for (int fd : {input_, console_input_}) {
      if (fd >= 0) close(fd);
    }
    if (cluster_ != nullptr) rd_kafka_mock_cluster_destroy(cluster_);
    if (client_ != nullptr) rd_kafka_destroy(client_);
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string NextAnswer() {
    std::string line;
    // Blocks until a whole answer line arrives; at end of file it returns what was read.
    for (int c; (c = std::fgetc(answers_)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
  }

  rd_kafka_t* client_ = nullptr;
  rd_kafka_mock_cluster_t* cluster_ = nullptr;
  ClusterOptions options_;
  std::unique_ptr<FaultConsole> console_;
  int input_ = -1;
  int console_input_ = -1;
  FILE* answers_ = nullptr;
  FILE* console_out_ = nullptr;
};

TEST_F(FaultConsoleTest, AnswersEveryCommandAndKeepsGoing) {
  // The two blank lines get no answer, and "up 2\r" loses its '\r' before parsing.
  Send("down 2\n\n   \nup 2\r\nleader 1 3\nerror produce NOT_ENOUGH_REPLICAS 2\nrtt 1 5\n");
  EXPECT_EQ(NextAnswer(), "ok down 2");  // blank lines get no answer
  EXPECT_EQ(NextAnswer(), "ok up 2");
  EXPECT_EQ(NextAnswer(), "ok leader 1 3");
  EXPECT_EQ(NextAnswer(), "ok error produce NOT_ENOUGH_REPLICAS 2");
  EXPECT_EQ(NextAnswer(), "ok rtt 1 5");
  Send("leader 2 1\n" + std::string(5000, 'z') + "\n\x01\xff garbage\ndown 9\n");
  // Topic "t" has two partitions, so partition 2 is out of range.
  EXPECT_EQ(NextAnswer(), "error leader 2 1: a partition is 0 to 1");
  EXPECT_EQ(NextAnswer(), "error " + std::string(FaultConsole::kMaxLine, 'z') +
                              "...: line longer than 1024 characters");
  EXPECT_EQ(NextAnswer(), "error \x01\xff garbage: unknown command (down, up, leader, error "
                          "produce, rtt)");
  EXPECT_EQ(NextAnswer(), "error down 9: a broker is 1 to 3");
  Send("up 1");  // the last command need not end its line
  // Closing the write end makes the console's read return 0, and Finish then answers the
  // unterminated "up 1".
  close(input_);
  input_ = -1;
  EXPECT_EQ(NextAnswer(), "ok up 1");
}

TEST_F(FaultConsoleTest, StopsWhileWaitingForInput) {
  Send("down 1\n");
  EXPECT_EQ(NextAnswer(), "ok down 1");
  // Stop wakes the thread while poll is blocked. Reset runs the destructor's Stop, which does
  // nothing this time, and TearDown then skips the console.
  console_->Stop();
  console_.reset();
}

}  // namespace
