/*
 * Checks the instance helpers case by case. Each case of ParseInstance and ParseStartAt starts
 * from a sentinel output and expects it unchanged on failure. The partition test runs every index
 * of several counts over the same rows and keys and expects exactly one owner each. Fixed hash
 * values pin KeyHash so that instances agree.
 */
#include "vorla/stream/instances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorla {
namespace {

TEST(ParseInstance, AcceptsOnlyIndexBelowCount) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t index;
    uint32_t count;
  };
  // "0/4294967295" is the largest uint32 count and is accepted; one more overflows and is refused.
  const std::vector<Case> cases = {
      {"0/1", true, 0, 1},   {"2/3", true, 2, 3},   {"0/4294967295", true, 0, 4294967295u},
      {"3/3", false, 0, 0},  {"0/0", false, 0, 0},  {"-1/3", false, 0, 0},
      {"+1/3", false, 0, 0}, {"1/+3", false, 0, 0}, {"1", false, 0, 0},
      {"1/", false, 0, 0},   {"/3", false, 0, 0},   {"1/3/", false, 0, 0},
      {"1 /3", false, 0, 0}, {"a/3", false, 0, 0},  {"0/4294967296", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // {7, 9} is no case's result, so a failure that wrote into `share` would show.
    InstanceShare share{7, 9};
    EXPECT_EQ(ParseInstance(c.text, share), c.ok);
    EXPECT_EQ(share.index, c.ok ? c.index : 7u);
    EXPECT_EQ(share.count, c.ok ? c.count : 9u);
  }
}

// The shares of N instances are disjoint and cover every row and every key.
TEST(InstanceShare, SharesPartitionRowsAndKeys) {
  for (uint32_t count : {1u, 2u, 3u, 7u}) {
    for (int64_t row = 0; row < 100; ++row) {
      const std::string key = "key" + std::to_string(row);
      int rowOwners = 0;
      int keyOwners = 0;
      for (uint32_t index = 0; index < count; ++index) {
        // The bools add as 0 or 1, so the sum counts how many indices claim the row.
        rowOwners += RowInShare({index, count}, row);
        keyOwners += KeyInShare({index, count}, key);
      }
      EXPECT_EQ(rowOwners, 1) << row << " of " << count;
      EXPECT_EQ(keyOwners, 1) << key << " of " << count;
    }
  }
  // The hash is fixed: every instance on every machine must agree on it.
  EXPECT_EQ(KeyHash(""), 14695981039346656037ull);
  EXPECT_EQ(KeyHash("a"), 0xaf63dc4c8601ec8cull);
}

TEST(ParseStartAt, EpochMillisecondsOrIso8601) {
  struct Case {
    const char* text;
    bool ok;
    int64_t epochNs;
  };
  // The space-separated "+01:00" text is the same instant as 12:00Z plus half a second.
  const std::vector<Case> cases = {
      {"1700000000000", true, 1700000000000LL * 1000000},
      {"-1500", true, -1500LL * 1000000},
      {"2024-01-31T12:00:00Z", true, 1706702400LL * 1000000000},
      {"2024-01-31 13:00:00.5+01:00", true, 1706702400LL * 1000000000 + 500000000},
      {"9223372036855", false, 0},  // past the nanosecond range
      {"99999999999999999999", false, 0},
      {"12ab", false, 0},
      {"", false, 0},
      {"2024-13-01T00:00:00", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 42 is no case's result, so a failed parse that wrote `ns` would show.
    int64_t ns = 42;
    EXPECT_EQ(ParseStartAt(c.text, ns), c.ok);
    EXPECT_EQ(ns, c.ok ? c.epochNs : 42);
  }
}

}  // namespace
}  // namespace Vorla
