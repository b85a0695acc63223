#include "vorla/stream/mapped_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace Vorla {
namespace {

constexpr size_t kHuge = MappedBlock::kHugePage;

// Sizes are whole huge pages, at least the size asked for, and the block starts on a huge-page
// boundary, zero-filled and writable from its first byte to its last.
TEST(MappedBlock, WholeAlignedHugePages) {
  const struct {
    size_t asked;
    size_t size;
  } cases[] = {{0, kHuge},
               {1, kHuge},
               {kHuge - 1, kHuge},
               {kHuge, kHuge},
               {kHuge + 1, 2 * kHuge},
               {5 * kHuge, 5 * kHuge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::optional<MappedBlock> mapped = MappedBlock::Map(c.asked);
    ASSERT_TRUE(mapped);
    const MappedBlock& block = *mapped;
    ASSERT_NE(block.Bytes(), nullptr);
    EXPECT_EQ(block.Size(), c.size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.Bytes()) % kHuge, 0u);
    char* const bytes = block.Bytes();
    for (const size_t at : {size_t{0}, block.Size() / 2, block.Size() - 1}) {
      EXPECT_EQ(bytes[at], 0) << at;
      bytes[at] = 'x';
      EXPECT_EQ(bytes[at], 'x') << at;
    }
  }
}

// A size that cannot be mapped gives no block: one that rounding up would wrap around to a small
// block is refused before mapping, and half the address space by the system.
TEST(MappedBlock, RefusesSizesBeyondTheAddressSpace) {
  for (const size_t asked : {SIZE_MAX, SIZE_MAX - kHuge + 2, SIZE_MAX / 2}) {
    EXPECT_FALSE(MappedBlock::Map(asked)) << asked;
  }
}

// Moving hands the mapping over: the bytes stay where they are, and the block moved from owns
// nothing (its destruction leaves the moved-to block's bytes mapped).
TEST(MappedBlock, MoveHandsTheMappingOver) {
  std::optional<MappedBlock> mapped = MappedBlock::Map(1);
  ASSERT_TRUE(mapped);
  MappedBlock& first = *mapped;
  first.Bytes()[10] = 'a';
  char* const bytes = first.Bytes();
  const MappedBlock second(std::move(first));
  EXPECT_EQ(first.Bytes(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(first.Size(), 0u);
  EXPECT_EQ(second.Bytes(), bytes);
  { const MappedBlock gone(std::move(first)); }
  EXPECT_EQ(second.Bytes()[10], 'a');
}

}  // namespace
}  // namespace Vorla
