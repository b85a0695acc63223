/*
 * Checks which partitioner settings make keyless messages stick, and that StickyPartition gives -1
 * without candidates. It also checks that a drawn partition is kept for the linger, that draws
 * come only from the candidates, and that new candidates take effect at once.
 */
#include "kafka/sticky_partition.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Kafka::StickyPartition;

TEST(StickyPartitionTest, OnlyRandomPartitionersWithALingerStick) {
  struct Case {
    const char* partitioner;
    int64_t lingerMs;
    bool sticks;
  };
  const Case cases[] = {
      {"", 10, true},  // not set: the library's default, consistent_random
      {"consistent_random", 10, true},
      {"random", 1, true},
      {"murmur2_random", 10, true},
      {"fnv1a_random", 10, true},
      {"consistent_random", 0, false},  // no linger: every message is drawn afresh
      {"consistent", 10, false},        // keyless messages go where the missing key hashes
      {"murmur2", 10, false},
      {"fnv1a", 10, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StickyPartition::Sticks(c.partitioner, c.lingerMs), c.sticks) << c.partitioner << " " << c.lingerMs;
  }
}

TEST(StickyPartitionTest, WithoutCandidatesThereIsNoChoice) {
  // A 10 ms linger and a fixed seed make the draws repeatable.
  StickyPartition sticky(10, 1);
  // Before any SetCandidates the list is already empty.
  EXPECT_EQ(sticky.At(0), -1);
  sticky.SetCandidates({});
  EXPECT_EQ(sticky.At(1000), -1);
}

TEST(StickyPartitionTest, APartitionIsKeptForTheLingerThenDrawnAgainAmongTheCandidates) {
  constexpr int64_t kMs = 1000000;
  StickyPartition sticky(10, 7);
  sticky.SetCandidates({2, 5, 9});
  std::set<int32_t> drawn;
  int64_t now = 1000 * kMs;
  // Each step advances by exactly one linger, so every At(now) here draws afresh. Over 200 draws
  // each of the three candidates comes up.
  for (int draw = 0; draw < 200; ++draw, now += 10 * kMs) {
    const int32_t partition = sticky.At(now);
    ASSERT_TRUE(partition == 2 || partition == 5 || partition == 9) << partition;
    // Within the linger, the same partition whatever the time.
    EXPECT_EQ(sticky.At(now + 1), partition);
    EXPECT_EQ(sticky.At(now + 10 * kMs - 1), partition);
    drawn.insert(partition);
  }
  EXPECT_EQ(drawn, (std::set<int32_t>{2, 5, 9}));
}

TEST(StickyPartitionTest, NewCandidatesReplaceTheCurrentPartition) {
  StickyPartition sticky(10, 3);
  sticky.SetCandidates({0, 1, 2, 3});
  // This first draw is among 0 to 3. SetCandidates then resets it, so At(1), well inside the
  // linger, still gives 7.
  sticky.At(0);
  sticky.SetCandidates({7});
  EXPECT_EQ(sticky.At(1), 7);
}

}  // namespace
