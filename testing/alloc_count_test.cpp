#include "testing/alloc_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(AllocationCountTest, CountsHeapAllocationsOnly) {
  const size_t before = testsupport::AllocationCount();
  std::string shortText = "abc";  // fits the string itself
  EXPECT_EQ(testsupport::AllocationCount(), before);
  auto owned = std::make_unique<std::string>(64, 'x');
  EXPECT_EQ(testsupport::AllocationCount(), before + 2);  // the string object and its text
}

}  // namespace
