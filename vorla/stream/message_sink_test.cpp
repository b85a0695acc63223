/*
 * Tests the dry-run sink by handing it messages, reading back what it wrote to a temporary file
 * and comparing the text and the counts. The cases cover null and empty keys, a negative
 * timestamp, headers, escapes, order, and an output that refuses every write.
 */
#include "vorla/stream/message_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a dry run writes for `messages`, read back from a temporary file.
std::string DryRun(std::vector<Kafka::Message> messages, Kafka::ProducerCounts& counts) {
  std::FILE* file = std::tmpfile();
  // The returned text then matches no expected line, so the test fails instead of crashing.
  if (file == nullptr) return "no temporary file";
  Vorla::DryRunSink sink(file);
  EXPECT_TRUE(sink.Hand(messages));
  // DryRunSink's Finish only flushes and never calls onStep, so a null function is fine here.
  sink.Finish(0, nullptr);
  counts = sink.Counts();
  // Writing left the position at the end; without rewinding the reads would return nothing.
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

TEST(DryRunSinkTest, OneJsonLinePerMessage) {
  const Kafka::Header headers[] = {{"a\"b", "1"}, {"empty", ""}};
  struct Case {
    const char* what;
    Kafka::Message message;
    std::string line;
  };
  // An empty key prints as "" and a missing key as null, so this case tells the two apart. A
  // negative timestamp is printed as a signed number.
  Kafka::Message stamped{"v", "", {}};
  stamped.timestampMs = -1500;
  stamped.headers = headers;
  const Case cases[] = {
      {"no key, no timestamp, no headers", {"{\"n\":1}", {}, {}},
       R"({"timestamp":null,"key":null,"headers":{},"value":"{\"n\":1}"})"},
      {"timestamp, empty key and headers", stamped,
       R"({"timestamp":-1500,"key":"","headers":{"a\"b":"1","empty":""},"value":"v"})"},
      {"escapes and a byte that is not UTF-8", {"line\n\x01\xff", "k\t", {}},
       R"({"timestamp":null,"key":"k\t","headers":{},"value":"line\n\u0001)" "\xEF\xBF\xBD\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kafka::ProducerCounts counts;
    // Each message ends with a newline, even a single one.
    EXPECT_EQ(DryRun({c.message}, counts), c.line + "\n");
    EXPECT_EQ(counts.accepted, 1u);
    EXPECT_EQ(counts.delivered, 1u);
  }
}

TEST(DryRunSinkTest, MessagesKeepTheirOrderAndAreCounted) {
  Kafka::ProducerCounts counts;
  const std::string text = DryRun({{"1", {}, {}}, {"2", {}, {}}, {"3", {}, {}}}, counts);
  EXPECT_EQ(text,
            "{\"timestamp\":null,\"key\":null,\"headers\":{},\"value\":\"1\"}\n"
            "{\"timestamp\":null,\"key\":null,\"headers\":{},\"value\":\"2\"}\n"
            "{\"timestamp\":null,\"key\":null,\"headers\":{},\"value\":\"3\"}\n");
  EXPECT_EQ(counts.accepted, 3u);
  EXPECT_EQ(counts.delivered, 3u);
  EXPECT_EQ(counts.Unsettled(), 0u);
}

TEST(DryRunSinkTest, AnUnwritableOutputCountsFailures) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  // /dev/full refuses every write. Unbuffered, each line fails as it is written instead of at the
  // flush, so each message counts as failed.
  std::setvbuf(full, nullptr, _IONBF, 0);  // each line written at once, and refused
  Vorla::DryRunSink sink(full);
  std::vector<Kafka::Message> messages = {{"1", {}, {}}, {"2", {}, {}}};
  // Hand still returns true: a failed write shows in the counts, and false is kept for a stop
  // request.
  EXPECT_TRUE(sink.Hand(messages));
  EXPECT_EQ(sink.Counts().failed, 2u);
  EXPECT_EQ(sink.Counts().delivered, 0u);
  std::fclose(full);
}

}  // namespace
