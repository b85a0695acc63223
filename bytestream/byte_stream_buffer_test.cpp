// Tests of the record block handle: header layout, views, resizing, moves.
#include "bytestream/byte_stream_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes a record header must hold, built independently of the encoder.
std::string HeaderBytes(uint8_t type, const std::string& key) {
  // One type byte comes first, then the key length as 8 bytes with the lowest first, then the key.
  // For example, key "abc" gives the type byte, 3 and seven zeros, and "abc": 12 bytes.
  std::string out(1, static_cast<char>(type));
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((key.size() >> (8 * i)) & 0xff));
  return out + key;
}

// The whole block is copied, including value bytes that may be uninitialised, so callers compare
// only the header prefix.
std::string BlockBytes(const ByteStreamBuffer& b) {
  return std::string(b.Data, b.Size);
}

}  // namespace

TEST(ByteStreamBufferTest, AllocatingConstructorWritesHeader) {
  const struct {
    std::string key;
    ByteStreamDataType type;
    unsigned long valueSize;
  } cases[] = {
      {"", dt_buffer, 0},
      {"abc", dt_int32, 4},
      {std::string("k\0y", 3), dt_string, 10},
      {"x", dt_int64, 2},  // the size is used as given, even for a scalar code
  };
  for (const auto& c : cases) {
    ByteStreamBuffer b(c.key, c.type, c.valueSize);
    ASSERT_NE(b.Data, nullptr);
    EXPECT_TRUE(b.Owned);
    // Key "abc" with value size 4 gives 9 + 3 + 4 = 16 bytes.
    EXPECT_EQ(b.Size, 9 + c.key.size() + c.valueSize);
    EXPECT_EQ(BlockBytes(b).substr(0, 9 + c.key.size()), HeaderBytes(c.type, c.key));
    EXPECT_TRUE(b.IsWellFormed());
    EXPECT_EQ(b.Type(), c.type);
    EXPECT_EQ(b.Key(), c.key);
    EXPECT_EQ(b.ValueSize(), c.valueSize);
    EXPECT_EQ(b.Value(), b.Data + 9 + c.key.size());
  }
}

TEST(ByteStreamBufferTest, OverflowingSizeLeavesBufferEmpty) {
  // Adding the 12 header and key bytes to this value size overflows unsigned long, so the
  // constructor allocates nothing.
  ByteStreamBuffer b("key", dt_buffer, ~0ul - 5);
  EXPECT_EQ(b.Data, nullptr);
  EXPECT_EQ(b.Size, 0u);
  EXPECT_FALSE(b.IsWellFormed());
}

TEST(ByteStreamBufferTest, ViewConstructorWritesHeaderIntoCallerMemory) {
  std::vector<char> mem(20, 'z');
  {
    // 13 bytes hold the 11-byte header for "ab" plus 2 value bytes, which is why ValueSize is 2
    // and mem[13] lies outside the view.
    ByteStreamBuffer b("ab", dt_uint16, mem.data(), 13);
    EXPECT_FALSE(b.Owned);
    EXPECT_EQ(b.Data, mem.data());
    EXPECT_EQ(b.Size, 13u);
    EXPECT_EQ(std::string(mem.data(), 11), HeaderBytes(dt_uint16, "ab"));
    EXPECT_EQ(b.ValueSize(), 2u);
  }
  // The view never frees the caller's bytes, and bytes past the view stay.
  EXPECT_EQ(mem[13], 'z');
}

TEST(ByteStreamBufferTest, ViewConstructorRefusesMemoryShorterThanHeader) {
  std::vector<char> mem(10, 'z');
  // Key "ab" needs 9 + 2 = 11 bytes, so 10 bytes are refused and the memory stays all 'z'.
  ByteStreamBuffer b("ab", dt_uint16, mem.data(), 10);
  EXPECT_EQ(b.Data, nullptr);
  EXPECT_EQ(b.Size, 0u);
  EXPECT_FALSE(b.Owned);
  EXPECT_EQ(std::string(mem.data(), 10), std::string(10, 'z'));
}

TEST(ByteStreamBufferTest, SetValueCopiesValueSizeBytes) {
  ByteStreamBuffer b("n", dt_int32, 4);
  const int v = -7;
  ASSERT_TRUE(b.SetValue(&v));
  int back = 0;
  std::memcpy(&back, b.Value(), 4);
  EXPECT_EQ(back, -7);

  ByteStreamBuffer empty("n", dt_buffer, 0);
  // The block is 9 + 1 = 10 bytes with no value, so SetValue succeeds with a null source and
  // copies nothing.
  EXPECT_TRUE(empty.SetValue(nullptr));
  EXPECT_EQ(empty.Size, 10u);
}

TEST(ByteStreamBufferTest, MalformedRecordsRefuseValuesAndHideTheirHeader) {
  // Type byte dt_last, and a key length that runs past the block.
  ByteStreamBuffer badType("n", dt_last, 4);
  const int v = 1;
  // For key "n" the value starts at offset 9 + 1 = 10. It is zeroed so the test can prove SetValue
  // wrote nothing.
  std::memset(badType.Data + 10, 0, 4);
  EXPECT_FALSE(badType.SetValue(&v));
  EXPECT_EQ(std::string(badType.Data + 10, 4), std::string(4, '\0'));
  EXPECT_EQ(badType.Type(), dt_none);

  ByteStreamBuffer badKey("key", dt_int8, 1);
  // Data[1] is the lowest key-length byte. A length of 5 needs 9 + 5 = 14 bytes, but the block is
  // 9 + 3 + 1 = 13.
  badKey.Data[1] = 5;  // key length 5 in a 13-byte block
  EXPECT_FALSE(badKey.IsWellFormed());
  EXPECT_EQ(badKey.KeyView(), "");
  EXPECT_EQ(badKey.Value(), nullptr);
  EXPECT_EQ(badKey.ValueSize(), 0u);
  EXPECT_FALSE(badKey.SetValue(&v));

  // `false` makes this an owning buffer with no block at all.
  ByteStreamBuffer empty(false);
  EXPECT_FALSE(empty.SetValue(&v));
  EXPECT_FALSE(empty.IsVectorType());
  EXPECT_FALSE(empty.IsVector2DType());
}

TEST(ByteStreamBufferTest, ResizeRules) {
  std::vector<char> mem(32);
  ByteStreamBuffer view("k", dt_buffer, mem.data(), 20);
  EXPECT_TRUE(view.Resize(20));
  // A view accepts only its current size, and a refused resize leaves Data and Size unchanged.
  EXPECT_FALSE(view.Resize(21));
  EXPECT_FALSE(view.Resize(0));
  EXPECT_EQ(view.Data, mem.data());
  EXPECT_EQ(view.Size, 20u);

  ByteStreamBuffer owned("k", dt_buffer, 3);
  std::memcpy(owned.Value(), "xyz", 3);
  // The block grows from 13 to 100 bytes and keeps all 13 bytes. Shrinking to 11 keeps the 10
  // header bytes and "x".
  ASSERT_TRUE(owned.Resize(100));
  EXPECT_EQ(owned.Size, 100u);
  EXPECT_EQ(std::string(owned.Data, 13), HeaderBytes(dt_buffer, "k") + "xyz");
  ASSERT_TRUE(owned.Resize(11));
  EXPECT_EQ(std::string(owned.Data, 11), HeaderBytes(dt_buffer, "k") + "x");
  ASSERT_TRUE(owned.Resize(0));
  EXPECT_EQ(owned.Data, nullptr);
  EXPECT_EQ(owned.Size, 0u);
  // Release leaves Owned set, so the empty buffer can still allocate on a later Resize.
  EXPECT_TRUE(owned.Owned);
}

TEST(ByteStreamBufferTest, SetViewAndClearReleaseOwnedBlocks) {
  std::vector<char> mem(16, 'q');
  ByteStreamBuffer b("k", dt_string, 5);
  b.SetView(mem.data(), 16);  // the owned block is freed (checked by the leak sanitizer)
  EXPECT_FALSE(b.Owned);
  EXPECT_EQ(b.Data, mem.data());
  EXPECT_EQ(mem[0], 'q');  // SetView does not write
  b.Clear();
  EXPECT_EQ(b.Data, nullptr);
  // Clear keeps the Owned flag that SetView cleared.
  EXPECT_FALSE(b.Owned);
  EXPECT_EQ(mem[0], 'q');
}

TEST(ByteStreamBufferTest, MovesTransferTheBlockAndEmptyTheSource) {
  ByteStreamBuffer a("k", dt_int8, 1);
  char* block = a.Data;
  ByteStreamBuffer b(std::move(a));
  EXPECT_EQ(b.Data, block);
  EXPECT_TRUE(b.Owned);
  EXPECT_EQ(a.Data, nullptr);
  EXPECT_EQ(a.Size, 0u);
  EXPECT_FALSE(a.Owned);

  ByteStreamBuffer c("other", dt_string, 40);
  c = std::move(b);  // c's own block is freed first
  EXPECT_EQ(c.Data, block);
  // The moved block is 9 + 1 + 1 = 11 bytes, so c takes a's size and not its own 9 + 5 + 40.
  EXPECT_EQ(c.Size, 11u);
  EXPECT_EQ(b.Data, nullptr);
  EXPECT_FALSE(b.Owned);
}

TEST(ByteStreamBufferTest, VectorKinds) {
  const struct {
    uint8_t code;
    bool vector;
    bool vector2D;
  } cases[] = {
      {dt_string, false, false},       {dt_mat4, false, false},         {dt_int8_vector, true, false},
      {dt_string_vector, true, false}, {dt_mat4_vector, true, false},   {dt_int8_vector2D, false, true},
      {dt_mat4_vector2D, false, true}, {dt_buffer, false, false},       {dt_stream, false, false},
      {dt_stream_vector, true, false}, {dt_buffer_vector, true, false}, {dt_table, false, false},
  };
  for (const auto& c : cases) {
    // A zero value size suffices, because both checks read only the type byte.
    ByteStreamBuffer b("k", static_cast<ByteStreamDataType>(c.code), 0);
    EXPECT_EQ(b.IsVectorType(), c.vector) << int(c.code);
    EXPECT_EQ(b.IsVector2DType(), c.vector2D) << int(c.code);
  }
}
