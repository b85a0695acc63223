/*
 * Tests for CharBuffer that make each buffer either with an owning constructor or by adopting a
 * malloc'd copy through Holding. They check Size, the bytes and the Data address after each
 * operation. An unchanged Data pointer across a call shows that no reallocation happened. Tests
 * that need an allocation to fail ask for 2^62 bytes. They are skipped unless the allocator
 * returns null for such a request.
 */
#include "fileio/char_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "testing/alloc_failure.h"

namespace AppCore {
namespace {

// A buffer holding a copy of `bytes`, allocated the way adoption requires.
CharBuffer Holding(const std::string& bytes) {
  // The block comes from malloc, not new, because the adopting buffer releases it with free.
  char* block = static_cast<char*>(std::malloc(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  return CharBuffer(block, bytes.size());
}

std::string Bytes(const CharBuffer& buffer) {
  return std::string(buffer.Data, buffer.Size);
}

// 2^62 bytes is far more than any allocation can supply, so requests of this size are expected to
// fail.
constexpr uint64_t kImpossibleSize = uint64_t{1} << 62;

TEST(CharBuffer, ConstructorsSetSizeAndContents) {
  CharBuffer empty;
  EXPECT_EQ(empty.Data, nullptr);
  EXPECT_EQ(empty.Size, 0u);

  CharBuffer sized(uint64_t{7});
  EXPECT_NE(sized.Data, nullptr);
  EXPECT_EQ(sized.Size, 7u);

  CharBuffer zeroed(3, 4);
  EXPECT_EQ(zeroed.Size, 12u);
  // calloc zeroes the block, so all 3 × 4 = 12 bytes read back as '\0'.
  EXPECT_EQ(Bytes(zeroed), std::string(12, '\0'));

  CharBuffer adopted = Holding("abc");
  EXPECT_EQ(Bytes(adopted), "abc");
}

TEST(CharBuffer, SizedConstructorsThrowWhenTheyCannotAllocate) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "allocator aborts on impossible sizes";
  EXPECT_THROW(CharBuffer{kImpossibleSize}, std::bad_alloc);
  EXPECT_THROW(CharBuffer(kImpossibleSize, 4), std::bad_alloc);
  // The product overflows 64 bits; it must not wrap to a small block.
  EXPECT_THROW(CharBuffer(kImpossibleSize, 16), std::bad_alloc);
}

TEST(CharBuffer, ResizeKeepsPrefixAndReallocatesOnlyOnChange) {
  CharBuffer buffer = Holding("abcdef");
  char* before = buffer.Data;
  // A resize to the current size takes the early return, so the block address is unchanged.
  buffer.Resize(6);
  EXPECT_EQ(buffer.Data, before);

  buffer.Resize(3);
  EXPECT_EQ(Bytes(buffer), "abc");
  buffer.Resize(5000);
  EXPECT_EQ(buffer.Size, 5000u);
  // Only the first 3 bytes are compared, because the bytes added by growing are uninitialised.
  EXPECT_EQ(std::string(buffer.Data, 3), "abc");

  // A size of 0 goes through Clear rather than realloc, so Data must become null.
  buffer.Resize(0);
  EXPECT_EQ(buffer.Data, nullptr);
  EXPECT_EQ(buffer.Size, 0u);

  buffer.Resize(2);  // from empty
  EXPECT_NE(buffer.Data, nullptr);
  EXPECT_EQ(buffer.Size, 2u);
}

TEST(CharBuffer, GrowNeverShrinksAndGrowsExactly) {
  CharBuffer buffer = Holding("abcd");
  char* before = buffer.Data;
  // 2 is below the current 4 bytes, so Grow neither shrinks nor reallocates.
  buffer.Grow(2);
  EXPECT_EQ(buffer.Data, before);
  EXPECT_EQ(Bytes(buffer), "abcd");

  buffer.Grow(9);
  EXPECT_EQ(buffer.Size, 9u);
  EXPECT_EQ(std::string(buffer.Data, 4), "abcd");
}

TEST(CharBuffer, FailedReallocationThrowsAndKeepsTheBlock) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "allocator aborts on impossible sizes";
  CharBuffer buffer = Holding("xyz");
  char* before = buffer.Data;
  EXPECT_THROW(buffer.Resize(kImpossibleSize), std::bad_alloc);
  EXPECT_THROW(buffer.Grow(kImpossibleSize), std::bad_alloc);
  // Both failed calls leave the original block, because the realloc result is checked before Data
  // is replaced.
  EXPECT_EQ(buffer.Data, before);
  EXPECT_EQ(Bytes(buffer), "xyz");
}

TEST(CharBuffer, EqualityComparesSizeAndBytes) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
      {"ab", "abc", false}, {"abc", "ab", false}, {"", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    // Empty strings use the default constructor, so an empty side has null Data and exercises the
    // size-0 shortcut in operator==.
    CharBuffer left = *c.left ? Holding(c.left) : CharBuffer();
    CharBuffer right = *c.right ? Holding(c.right) : CharBuffer();
    EXPECT_EQ(left == right, c.equal);
    EXPECT_EQ(left != right, !c.equal);
  }
}

TEST(CharBuffer, MovesLeaveTheSourceEmpty) {
  CharBuffer source = Holding("move");
  char* block = source.Data;
  CharBuffer constructed(std::move(source));
  EXPECT_EQ(constructed.Data, block);
  EXPECT_EQ(constructed.Size, 4u);
  // The moved-from buffer holds nothing, so its destructor frees nothing.
  EXPECT_EQ(source.Data, nullptr);
  EXPECT_EQ(source.Size, 0u);

  // Assignment onto a holding buffer releases its old block (checked by the
  // sanitizer build's leak detector).
  CharBuffer target = Holding("old");
  target = std::move(constructed);
  EXPECT_EQ(target.Data, block);
  EXPECT_EQ(Bytes(target), "move");
  EXPECT_EQ(constructed.Data, nullptr);
  EXPECT_EQ(constructed.Size, 0u);

  target.Clear();
  EXPECT_EQ(target.Data, nullptr);
  EXPECT_EQ(target.Size, 0u);
}

}  // namespace
}  // namespace AppCore
