#include "vorla/stream/encoded_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/alloc_failure.h"

namespace Vorla {
namespace {

// Stored bytes never move: views taken early still read their row after many more rows and
// blocks, including a row larger than a block.
TEST(EncodedRows, StoredBytesStayPut) {
  EncodedRows rows(64 << 20);
  std::vector<std::string> payloads;
  std::vector<std::string_view> views;
  for (size_t i = 0; i < 20000; ++i) {
    payloads.push_back(i == 777 ? std::string(3 << 20, 'x')
                                : "row " + std::to_string(i) + std::string(i % 200, '.'));
    const StoredRow* stored = rows.Add(i, payloads.back(), std::to_string(i));
    ASSERT_NE(stored, nullptr) << i;
    views.push_back(stored->payload);
  }
  for (size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_EQ(views[i], payloads[i]) << i;
    ASSERT_NE(rows.Find(i), nullptr);
    EXPECT_EQ(rows.Find(i)->payload.data(), views[i].data());
    EXPECT_EQ(rows.Find(i)->key, std::to_string(i));
  }
  EXPECT_EQ(rows.Find(payloads.size()), nullptr);
}

// No key stays no key (null data); an empty key stays an empty key, as does an empty payload.
TEST(EncodedRows, KeysKeepTheirAbsence) {
  EncodedRows rows(1024);
  const StoredRow* none = rows.Add(0, "a", std::string_view());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->key.data(), nullptr);
  const StoredRow* empty = rows.Add(1, "", std::string_view(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty->key.data(), nullptr);
  EXPECT_NE(empty->payload.data(), nullptr);
  EXPECT_TRUE(empty->key.empty());
  EXPECT_TRUE(empty->payload.empty());
}

// Rows are taken only past those stored and only within the capacity, skipped positions staying
// empty (and counted); once a row does not fit, the store takes no more, so that what it holds is
// one run of positions from 0.
TEST(EncodedRows, OrderGapsAndCapacity) {
  const size_t perRow = 10 + sizeof(StoredRow);
  EncodedRows rows(4 * perRow + perRow / 2);
  ASSERT_NE(rows.Add(0, "0123456789", {}), nullptr);
  EXPECT_EQ(rows.Add(0, "0123456789", {}), nullptr);
  ASSERT_NE(rows.Add(2, "0123456789", {}), nullptr);  // position 1 is another instance's
  EXPECT_EQ(rows.Find(1), nullptr);
  EXPECT_EQ(rows.Add(1, "0123456789", {}), nullptr);
  ASSERT_NE(rows.Add(3, "0123456789", {}), nullptr);
  EXPECT_EQ(rows.StoredBytes(), 3 * perRow + sizeof(StoredRow));
  EXPECT_EQ(rows.Add(4, "0123456789", {}), nullptr);
  EXPECT_EQ(rows.Add(4, "", {}), nullptr);
  EXPECT_EQ(rows.Find(4), nullptr);
  EXPECT_EQ(rows.Find(3)->payload, "0123456789");
}

// A gap too large for the capacity fills the store without allocating the gap.
TEST(EncodedRows, HugeGapIsRefused) {
  EncodedRows rows(1 << 20);
  EXPECT_EQ(rows.Add(SIZE_MAX / 2, "x", {}), nullptr);
  EXPECT_EQ(rows.Add(0, "x", {}), nullptr);
  EXPECT_EQ(rows.StoredBytes(), 0u);
}

// Memory that cannot be had fills the store for good, as the capacity does: the rows stored stay
// as they were, and every later row is refused (and so encoded each time it is sent). Run in a
// child whose address space can grow by 5 MiB: the first block of rows maps 4 MiB while it
// aligns itself to a huge page and keeps 2 MiB, which leaves too little for a second.
TEST(EncodedRows, MemoryThatCannotBeHadFillsTheStore) {
  if (!testsupport::AllocationFailuresReturnNull()) {
    GTEST_SKIP() << "a sanitizer's allocator aborts when a capped address space runs out";
  }
  const std::string payload(700 << 10, 'x');  // two rows to a block
  EncodedRows rows(64 << 20);                 // its index mapped before the cap
  const int stored = testsupport::RunWithAddressSpaceLimit(5 << 20, [&] {
    int count = 0;
    while (count < 20 && rows.Add(count, payload, "k") != nullptr) ++count;
    // Full for good: a small row would fit in the first block's rest.
    if (rows.Add(count + 1, "small", {}) != nullptr) return 100;
    for (int i = 0; i < count; ++i) {
      if (rows.Find(i) == nullptr || rows.Find(i)->payload != payload || rows.Find(i)->key != "k") return 101;
    }
    return rows.Find(count) == nullptr ? count : 102;
  });
  EXPECT_EQ(stored, 2);
  // Without memory for its index the store holds nothing from the start.
  const int empty = testsupport::RunWithAddressSpaceLimit(5 << 20, [] {
    EncodedRows capped(64 << 20);
    return capped.Add(0, "row", {}) == nullptr && capped.StoredBytes() == 0 ? 0 : 1;
  });
  EXPECT_EQ(empty, 0);
}

}  // namespace
}  // namespace Vorla
