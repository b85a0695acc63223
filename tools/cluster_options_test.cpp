/*
 * Runs ParseClusterOptions over argv tables. Accepted rows are compared field by field with the
 * expected shape, and rejected rows need only a non-empty error. The default topic is read from
 * KafkaDefaults so that no row spells it out.
 */
#include "tools/cluster_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kafka/defaults.h"

namespace {

// The expected result of one accepted argv; `missing` defaults to empty so most rows can leave it
// out.
struct GoodCase {
  std::vector<std::string> args;
  int brokers, partitions, replication;
  std::vector<std::string> topics;
  std::vector<std::string> missing = {};
};

// Topics keep the order they appear in, the positional one included, whether it comes before or
// after the options.
TEST(ClusterOptionsTest, AcceptsTheOptionsAndTheOldPositionalTopic) {
  const std::string def = KafkaDefaults::kTopic;
  const GoodCase cases[] = {
      {{}, 1, 1, 1, {def}},
      {{"mine"}, 1, 1, 1, {"mine"}},
      {{"--brokers", "3", "--partitions", "6", "--replication", "3"}, 3, 6, 3, {def}},
      {{"--brokers=2", "--replication=2", "--partitions=1000"}, 2, 1000, 2, {def}},
      {{"--topic", "a", "--topic=b.c_d-e", "pos"}, 1, 1, 1, {"a", "b.c_d-e", "pos"}},
      {{"pos", "--topic", "a", "--brokers", "64"}, 64, 1, 1, {"pos", "a"}},
      {{"--missing-topic", "gone", "--missing-topic=gone.too"}, 1, 1, 1, {def}, {"gone", "gone.too"}},
      {{"--topic", "a", "--missing-topic", "b"}, 1, 1, 1, {"a"}, {"b"}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ClusterOptionsResult r = ParseClusterOptions(c.args);
    // ASSERT_EQ ends the whole test at the first rejected row, since the options are unspecified
    // once an error is set.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.brokers, c.brokers);
    EXPECT_EQ(r.options.partitions, c.partitions);
    EXPECT_EQ(r.options.replication, c.replication);
    EXPECT_EQ(r.options.topics, c.topics);
    EXPECT_EQ(r.options.missingTopics, c.missing);
  }
}

// Only the presence of a reason is checked, not its wording, so messages can change freely.
TEST(ClusterOptionsTest, RejectsBadOptionsWithAReason) {
  const std::vector<std::string> cases[] = {
      {"--brokers"},                        // missing value
      {"--brokers", "--partitions", "2"},   // an option is not a value
      {"--brokers", "0"},
      {"--brokers", "65"},
      {"--brokers", "-1"},
      {"--brokers", "+2"},
      {"--brokers", "2x"},
      {"--brokers", ""},
      {"--brokers", "99999999999999999999999"},
      {"--partitions", "1001"},
      {"--replication", "2"},               // more replicas than brokers
      {"--brokers", "2", "--replication", "3"},
      {"--topic", ""},
      {"--topic", "has space"},
      {"--topic", ".."},
      {"--topic", std::string(250, 'x')},
      {"--topic", "a", "a"},                 // the same topic twice
      {"one", "two"},                        // two positional topics
      {"--missing-topic"},
      {"--missing-topic", "a b"},
      {"--missing-topic", "a", "--missing-topic", "a"},
      {"--topic", "a", "--missing-topic", "a"},  // served and missing at once
      {"--missing-topic", "a", "a"},
      {"--bogus", "1"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_NE(ParseClusterOptions(args).error, "");
  }
}

// 249 characters is the longest accepted name, and a NUL byte is refused as a character outside
// the allowed set.
TEST(ClusterOptionsTest, TopicNameLimits) {
  EXPECT_TRUE(IsValidTopicName(std::string(249, 'x')));
  EXPECT_TRUE(IsValidTopicName("..."));
  EXPECT_FALSE(IsValidTopicName("."));
  EXPECT_FALSE(IsValidTopicName("a/b"));
  EXPECT_FALSE(IsValidTopicName(std::string("a\0b", 3)));
}

}  // namespace
