#include "testing/alloc_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(AllocationCountTest, CountsHeapAllocationsOnly) {
  const size_t before = testsupport::AllocationCount();
  std::string shortText = "abc";  // fits the string itself
  EXPECT_EQ(testsupport::AllocationCount(), before);
  auto owned = std::make_unique<std::string>(64, 'x');
  EXPECT_EQ(testsupport::AllocationCount(), before + 2);  // the string object and its text
}

TEST(AllocationCountTest, NothrowBlocksAreCountedAndFreedAlike) {
  // std::stable_sort takes its work space with the nothrow new and gives it
  // back with delete: a block from another allocator would be a mismatch
  // that the sanitizer build reports.
  std::vector<int> values(1000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>((i * 7919) % 1000);
  const size_t before = testsupport::AllocationCount();
  std::stable_sort(values.begin(), values.end());
  EXPECT_GT(testsupport::AllocationCount(), before);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

}  // namespace
