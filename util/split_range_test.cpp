// SplitRange: known divisions, the settled edge cases, and the shape of every
// division over a grid of small ranges.
#include "util/split_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace AppCore::Tools {
namespace {

using Bounds = std::vector<uint64_t>;
// The largest index: ranges that start near it show the cut to a representable end.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(SplitRangeTest, Divisions) {
  struct Case {
    const char* name;
    uint64_t start;
    uint64_t length;
    uint32_t parts;
    Bounds expected;
  };
  // Traced: 100, 10, 3 gives step 3 and remainder 1, so entry k is 100 + 3k + min(k, 1): 100, 104,
  // 107, 110; the whole index space in 2 parts gives step 2^63 - 1 and remainder 1, hence 2^63 in
  // the middle.
  const Case cases[] = {
      {"longer pieces first", 100, 10, 3, {100, 104, 107, 110}},
      {"more parts than indexes", 0, 2, 4, {0, 1, 2, 2, 2}},
      {"empty range", 5, 0, 2, {5, 5, 5}},
      {"one part", 7, 9, 1, {7, 16}},
      {"no parts counts as one", 3, 10, 0, {3, 13}},
      {"no parts of nothing", 0, 0, 0, {0, 0}},
      {"whole index space", 0, kMax, 2, {0, uint64_t{1} << 63, kMax}},
      {"range past the last index is cut", kMax - 5, 10, 2, {kMax - 5, kMax - 2, kMax}},
      {"range starting at the last index", kMax, 1, 1, {kMax, kMax}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitRange(c.start, c.length, c.parts), c.expected) << c.name;
  }
}

TEST(SplitRangeTest, DivisionsWithAMinimumPartSize) {
  struct Case {
    const char* name;
    uint64_t start;
    uint64_t length;
    uint32_t parts;
    uint64_t minimum;
    Bounds expected;
  };
  // Traced: length 2^40 in 3 parts is step 366503875925 with remainder 1, giving 366503875926 and
  // 733007751851; a range at kMax - 5 is cut to length 5, which needs ceil(5 / 2) = 3 pieces, so 4
  // parts become 3 of lengths 2, 2, 1.
  const Case cases[] = {
      {"pieces may fall short of the minimum", 0, 10, 8, 4, {0, 4, 7, 10}},
      {"minimum divides the length", 0, 12, 8, 4, {0, 4, 8, 12}},
      {"fewer parts than needed", 0, 10, 2, 4, {0, 5, 10}},
      {"minimum above the length", 0, 1000, 4, 5000, {0, 1000}},
      {"no minimum", 0, 10, 8, 0, {0, 2, 4, 5, 6, 7, 8, 9, 10}},
      {"empty range", 5, 0, 3, 4, {5, 5}},
      {"no parts", 0, 10, 0, 4, {0, 10}},
      // 2^32 pieces of 1 needed: a 32-bit count would wrap to 0.
      {"need beyond 32 bits", 0, uint64_t{1} << 32, 2, 1, {0, uint64_t{1} << 31, uint64_t{1} << 32}},
      {"need far beyond 32 bits",
       0,
       uint64_t{1} << 40,
       3,
       1,
       {0, 366503875926, 733007751851, uint64_t{1} << 40}},
      {"range past the last index is cut", kMax - 5, 100, 4, 2, {kMax - 5, kMax - 3, kMax - 1, kMax}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitRange(c.start, c.length, c.parts, c.minimum), c.expected) << c.name;
  }
}

// Every division has max(parts, 1) pieces covering the range exactly, whose
// lengths differ by at most one, longer ones first.
TEST(SplitRangeTest, PiecesCoverTheRangeEvenly) {
  for (uint64_t start : {uint64_t{0}, uint64_t{17}}) {
    for (uint64_t length = 0; length <= 40; ++length) {
      for (uint32_t parts = 0; parts <= 9; ++parts) {
        // Labels every failure below with the start, length and parts that produced it.
        SCOPED_TRACE(testing::Message() << start << " " << length << " " << parts);
        const Bounds bounds = SplitRange(start, length, parts);
        // Fatal so that the piece loop never indexes a vector of the wrong size; there are
        // max(parts, 1) pieces because 0 parts counts as one.
        ASSERT_EQ(bounds.size(), std::max<uint32_t>(parts, 1) + 1);
        EXPECT_EQ(bounds.front(), start);
        EXPECT_EQ(bounds.back(), start + length);
        // Each piece length must be this floor or one more.
        const uint64_t shortest = length / (bounds.size() - 1);
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
          ASSERT_LE(bounds[k], bounds[k + 1]);
          const uint64_t piece = bounds[k + 1] - bounds[k];
          EXPECT_TRUE(piece == shortest || piece == shortest + 1) << k;
          if (k > 0) {
            // Lengths never grow from one piece to the next, so the longer pieces come first.
            EXPECT_LE(piece, bounds[k] - bounds[k - 1]) << k;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace AppCore::Tools
