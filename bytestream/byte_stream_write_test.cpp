// Tests of the record writers. One body runs over every writable storage
// mode; after each write the serialised stream must equal the expected bytes,
// and in the contiguous modes the block (and, for sm_file, the file on disk)
// must hold exactly that stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/alloc_failure.h"
#include "testing/scalar_samples.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

// Write tests run once per storage mode and reach the stream through stream_.
class ByteStreamWriteTest : public ::testing::TestWithParam<StorageMode> {
 protected:
  // The stream's bytes, checked against the block, the file and a fresh load.
  std::string Bytes() { return modeStream_.Bytes(); }

  // modeStream_ is declared before stream_, so it is built first; stream_ binds to the stream it
  // owns.
  testsupport::ModeStream modeStream_{GetParam()};
  ByteStream& stream_ = *modeStream_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, ByteStreamWriteTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

// 24 header bytes (count 1, record start 24, end 38) plus a 14-byte record: a 9-byte header, 1 key
// byte and 4 value bytes. The int64 rewrite adds 4 value bytes, giving 42.
TEST_P(ByteStreamWriteTest, FirstRecordMakesThe38ByteBlockAndGrowsInPlaceTo42) {
  stream_.AddInt32("a", 5);
  EXPECT_EQ(Bytes(),
            Fixed64(1) + Fixed64(24) + Fixed64(38) + RecordBytes(dt_int32, "a", ScalarBytes<int>(5)));
  EXPECT_EQ(stream_.GetStreamSize(), 38u);

  // Same key, new type and width: still one record, resized rather than duplicated.
  stream_.AddInt64("a", -9);
  EXPECT_EQ(Bytes(),
            Fixed64(1) + Fixed64(24) + Fixed64(42) + RecordBytes(dt_int64, "a", ScalarBytes<long>(-9)));
  EXPECT_EQ(stream_.Records.size(), 1u);
}

TEST_P(ByteStreamWriteTest, EveryScalarWriterStoresItsCodeAndWidth) {
  // AddBool stores a dt_uint8 byte of 1 or 0, so the record can also be read with GetUInt8.
  stream_.AddBool("bool", true);
  stream_.AddChar("char", 'c');
  stream_.AddInt8("i8", samples::kInt8);
  stream_.AddUInt8("u8", samples::kUInt8);
  stream_.AddInt16("i16", samples::kInt16);
  stream_.AddUInt16("u16", samples::kUInt16);
  stream_.AddInt32("i32", samples::kInt32);
  stream_.AddUInt32("u32", samples::kUInt32);
  stream_.AddInt64("i64", samples::kInt64);
  stream_.AddUInt64("u64", samples::kUInt64);
  stream_.AddFloat("f", samples::kFloat);
  stream_.AddDouble("d", samples::kDouble);
  std::vector<std::string> expected = {RecordBytes(dt_uint8, "bool", "\x01"),
                                       RecordBytes(dt_int8, "char", "c")};
  for (const std::string& record : samples::ScalarRecords()) expected.push_back(record);
  EXPECT_EQ(Bytes(), StreamBytes(expected));
  bool b = false;
  unsigned char u8 = 0;
  double d = 0;
  EXPECT_TRUE(stream_.GetBool("bool", b) && b);
  EXPECT_TRUE(stream_.GetUInt8("bool", u8) && u8 == 1);
  EXPECT_TRUE(stream_.GetDouble("d", d) && d == samples::kDouble);
}

TEST_P(ByteStreamWriteTest, RewritingAKeyReplacesItsRecord) {
  stream_.AddInt64("k", 1);
  const unsigned long size = stream_.GetStreamSize();
  stream_.AddInt64("k", 2);
  // The same key with the same width keeps the stream size.
  EXPECT_EQ(stream_.GetStreamSize(), size);
  EXPECT_EQ(stream_.Records.size(), 1u);
  long value = 0;
  EXPECT_TRUE(stream_.GetInt64("k", value));
  EXPECT_EQ(value, 2);

  stream_.AddString("k", "abc");  // 8 value bytes become 3
  EXPECT_EQ(stream_.GetStreamSize(), size - 5);
  // The record is now a string, so the int64 getter refuses it.
  EXPECT_FALSE(stream_.GetInt64("k", value));
  EXPECT_EQ(Bytes(), StreamBytes({RecordBytes(dt_string, "k", "abc")}));
}

TEST_P(ByteStreamWriteTest, ResizingARecordShiftsTheOnesBehindIt) {
  stream_.AddString("A", "x");
  stream_.AddString("B", "yy");
  stream_.AddInt32("C", 3);
  // "A" grows from 1 to 13 bytes; in a block "B" and "C" must move 12 bytes back and stay
  // readable.
  stream_.AddString("A", "a longer text");
  EXPECT_EQ(Bytes(),
            StreamBytes({RecordBytes(dt_string, "A", "a longer text"), RecordBytes(dt_string, "B", "yy"),
                         RecordBytes(dt_int32, "C", ScalarBytes<int>(3))}));
  std::string text;
  EXPECT_TRUE(stream_.GetString("B", text));
  EXPECT_EQ(text, "yy");

  // Shrinking to an empty string and then to one byte moves the later records forward again, in
  // the same order.
  stream_.AddString("B", "");
  stream_.AddString("A", "z");
  EXPECT_EQ(Bytes(), StreamBytes({RecordBytes(dt_string, "A", "z"), RecordBytes(dt_string, "B", ""),
                                  RecordBytes(dt_int32, "C", ScalarBytes<int>(3))}));
  int c = 0;
  EXPECT_TRUE(stream_.GetInt32("C", c));
  EXPECT_EQ(c, 3);
}

TEST_P(ByteStreamWriteTest, BufferWriters) {
  AppCore::CharBuffer source;
  source.Resize(3);
  std::memcpy(source.Data, "abc", 3);
  stream_.AddBuffer("copy", source);
  // The byte string holds a NUL, so the length is passed explicitly.
  stream_.AddBuffer("bytes", "\x00\x01", 2);
  stream_.AddBuffer("missing", nullptr, 5);  // refused: no bytes to copy
  // With no source data the value is allocated and left for the caller to fill.
  char* room = stream_.AddBuffer("room", 4);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, "wxyz", 4);
  // An empty buffer still yields a pointer: 9 header bytes plus the 4 key bytes of "none" gives
  // Data + 13.
  char* none = stream_.AddBuffer("none", 0);
  EXPECT_EQ(none, stream_.GetRecord("none")->Data + 9 + 4);  // just past the key
  EXPECT_EQ(Bytes(),
            StreamBytes({RecordBytes(dt_buffer, "copy", "abc"),
                         RecordBytes(dt_buffer, "bytes", std::string("\x00\x01", 2)),
                         RecordBytes(dt_buffer, "room", "wxyz"), RecordBytes(dt_buffer, "none", "")}));
  unsigned long size = 9;
  // Reading the empty buffer yields null and sets size to 0, even though the write returned a
  // pointer.
  EXPECT_EQ(stream_.GetBufferPtr("none", size), nullptr);
  EXPECT_EQ(size, 0u);

  // Growing a buffer in place keeps its first bytes.
  room = stream_.AddBuffer("room", 6);
  // room is fetched again because growth may move the record; its first 4 bytes are kept.
  EXPECT_EQ(std::string(room, 4), "wxyz");
}

TEST_P(ByteStreamWriteTest, AddRecordReplacesAppendsAndRefusesMalformedRecords) {
  stream_.AddInt8("a", 1);
  stream_.AddInt8("b", 2);
  ByteStreamBuffer replacement("a", dt_string, 2);
  std::memcpy(replacement.Value(), "hi", 2);
  // Replaces "a" in place at index 0 with a string record of another type and size.
  ByteStreamBuffer* stored = stream_.AddRecord(replacement);
  ASSERT_EQ(stored, &stream_.Records[0]);
  // The record is taken over: moved in sm_records, copied into the block and cleared in the
  // contiguous modes.
  EXPECT_EQ(replacement.Data, nullptr);
  ByteStreamBuffer added("c", dt_uint16, 2);
  std::memcpy(added.Value(), "\x05\x00", 2);
  stored = stream_.AddRecord(added);
  // A new key is appended at index 2.
  EXPECT_EQ(stored, &stream_.Records[2]);
  const std::string before = Bytes();
  EXPECT_EQ(before, StreamBytes({RecordBytes(dt_string, "a", "hi"), RecordBytes(dt_int8, "b", "\x02"),
                                 RecordBytes(dt_uint16, "c", std::string("\x05\x00", 2))}));

  ByteStreamBuffer badType("a", dt_last, 0);
  ByteStreamBuffer empty(false);
  EXPECT_EQ(stream_.AddRecord(badType), nullptr);
  EXPECT_EQ(stream_.AddRecord(empty), nullptr);
  // Refused records are left intact, not cleared.
  EXPECT_NE(badType.Data, nullptr);
  EXPECT_EQ(Bytes(), before);
}

TEST_P(ByteStreamWriteTest, AllocationsSubstituteScalarSizes) {
  // For dt_double, a requested size of 0 becomes 8; the returned index is 0 because this is the
  // first record.
  EXPECT_EQ(stream_.WriteAlloc("d", dt_double, 0), 0);
  EXPECT_EQ(stream_.GetRecordValueSize("d"), 8u);
  // dt_buffer keeps the size it is given, here 0.
  EXPECT_EQ(stream_.WriteAlloc("b", dt_buffer, 0), 1);
  EXPECT_EQ(stream_.GetRecordValueSize("b"), 0u);
  // For dt_int16, the requested 100 becomes the type's 2 bytes.
  EXPECT_TRUE(stream_.ResizeAllocation(1, dt_int16, 100));
  EXPECT_EQ(stream_.GetRecordValueSize("b"), 2u);
  EXPECT_EQ(stream_.GetRecord("b")->Type(), dt_int16);
  EXPECT_TRUE(stream_.ResizeAllocation(1, dt_uint16, 2));  // same size: only the code changes
  EXPECT_EQ(stream_.GetRecord("b")->Type(), dt_uint16);
  // Only indexes 0 and 1 exist.
  EXPECT_FALSE(stream_.ResizeAllocation(2, dt_int8, 1));
  EXPECT_FALSE(stream_.ResizeAllocation(-1, dt_int8, 1));
  EXPECT_FALSE(stream_.NewAllocation("x", dt_last, 1));
  // Code 200, like dt_last above, is refused and nothing is appended.
  EXPECT_EQ(stream_.WriteAlloc("x", static_cast<ByteStreamDataType>(200), 1), -1);
  EXPECT_EQ(stream_.Records.size(), 2u);
  Bytes();
}

TEST_P(ByteStreamWriteTest, NewAllocationOfAnIndexedKey) {
  stream_.AddInt8("k", 1);
  // NewAllocation goes straight to AppendRecord without looking the key up first, so the key "k"
  // being indexed already does not stop it.
  ASSERT_TRUE(stream_.NewAllocation("k", dt_int8, 1));
  std::memcpy(stream_.GetRecord("k")->Value(), "\x02", 1);
  // In memory the record is replaced; inside a block a second record is
  // appended and the key now finds it, the first one staying in the stream.
  const bool appended = GetParam() != sm_records;
  EXPECT_EQ(stream_.Records.size(), appended ? 2u : 1u);
  EXPECT_EQ(stream_.GetRecordIndex("k"), appended ? 1 : 0);
  signed char v = 0;
  EXPECT_TRUE(stream_.GetInt8("k", v));
  EXPECT_EQ(v, 2);
  // Run for the consistency checks that Bytes makes.
  Bytes();
}

// CopyEntry copies whole records from a view stream; missing keys are ignored.
TEST_P(ByteStreamWriteTest, CopyEntry) {
  std::string bytes = StreamBytes({RecordBytes(dt_string, "t", "text"), RecordBytes(dt_int8, "n", "\x07")});
  ByteStream source(true);
  ASSERT_TRUE(source.LoadStream(bytes.data(), bytes.size()));
  stream_.AddString("t", "ABCD");
  stream_.CopyEntry(source, "absent");
  stream_.CopyEntry(source, "t");  // same size: copied over the record
  stream_.CopyEntry(source, "n");
  // "t" is overwritten and "n" appended, so the stream matches the source byte for byte.
  EXPECT_EQ(Bytes(), bytes);
  // The copy has its own storage, not the source's record memory.
  EXPECT_FALSE(stream_.Records[0].Data == source.Records[0].Data);
}

// Every writer and allocator is refused on a view: nothing is changed, added or switched out of
// sm_view.
TEST(ByteStreamViewWriteTest, ViewStreamsRefuseEveryWrite) {
  std::string bytes = StreamBytes({RecordBytes(dt_int32, "i", ScalarBytes<int>(1))});
  const std::string original = bytes;
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  ByteStream other(false);
  other.AddInt32("i", 9);
  other.AddInt32("j", 9);

  s.AddInt32("i", 2);
  s.AddInt32("new", 2);
  s.AddInt64("i", 2);
  s.AddString("i", "x");
  s.AddBuffer("i", "xy", 2);
  EXPECT_EQ(s.AddBuffer("i", 8), nullptr);
  EXPECT_EQ(s.AddBuffer("new", 8), nullptr);
  s.CopyEntry(other, "i");
  s.CopyEntry(other, "j");
  EXPECT_FALSE(s.NewAllocation("new", dt_int8, 1));
  EXPECT_FALSE(s.ResizeAllocation(0, dt_int32, 4));
  EXPECT_EQ(s.WriteAlloc("i", dt_int32, 4), -1);
  EXPECT_FALSE(s.PreAllocate({}, ""));
  EXPECT_EQ(bytes, original);
  EXPECT_EQ(s.Records.size(), 1u);
  EXPECT_EQ(s.Mode, sm_view);
}

TEST(ByteStreamBlockTest, WritesAfterResetLeaveTheStaleBlockAlone) {
  ByteStream s(false);
  // PreAllocate with no entries still sets up a contiguous block.
  ASSERT_TRUE(s.PreAllocate({}, ""));
  s.AddInt32("a", 1);
  const std::string block(s.Buffer.Data, s.Buffer.Size);
  s.Reset();  // the block still holds the old record
  // After Reset the new record is a separately owned record and is not written into the old block.
  s.AddString("b", "new");
  EXPECT_EQ(std::string(s.Buffer.Data, s.Buffer.Size), block);
  EXPECT_TRUE(s.Records[0].Owned);
  EXPECT_EQ(Serialise(s), StreamBytes({RecordBytes(dt_string, "b", "new")}));
  // The owned record can still grow.
  s.AddString("b", "newer");
  EXPECT_EQ(Serialise(s), StreamBytes({RecordBytes(dt_string, "b", "newer")}));
}

TEST(ByteStreamBlockTest, PreAllocateLaysOutEntries) {
  ByteStream s(false);
  // Only the first "a" and "b" are laid out: GetPosList reports 2. Empty keys, dt_none, dt_last,
  // the zero-size buffer and the repeated "a" get no record.
  const std::vector<ByteStream::PreAllocEntry> entries = {
      {"a", dt_int32, 0},    {"", dt_int8, 1},   {"n", dt_none, 4}, {"z", dt_buffer, 0},
      {"b", dt_buffer, 100}, {"a", dt_int32, 9}, {"x", dt_last, 4},
  };
  ASSERT_TRUE(s.PreAllocate(entries, ""));
  EXPECT_EQ(s.Mode, sm_buffer);
  EXPECT_EQ(s.Buffer.Size, 156u);
  std::vector<unsigned long> positions;
  EXPECT_EQ(s.GetPosList(positions), 2u);
  // The header is the count plus three positions, 32 bytes. "a" is 9 + 1 + 4 = 14 bytes and ends
  // at 46; "b" is 9 + 1 + 100 = 110 bytes and ends at 156.
  EXPECT_EQ(positions, (std::vector<unsigned long>{32, 46, 156}));
  EXPECT_EQ(s.GetRecordKey(0), "a");
  EXPECT_EQ(s.GetRecordKey(1), "b");
}

// A value too large for the block and for the heap: the write fails, and the
// block (or file) still holds the whole stream, in place for later writes.
TEST_P(ByteStreamWriteTest, AFailedGrowthLeavesTheBlockIntact) {
  // sm_records has no block to keep intact.
  if (GetParam() == sm_records) GTEST_SKIP() << "no block";
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "sanitizers need the address space";
  stream_.AddString("a", "x");
  stream_.AddBuffer("b", 3);
  const std::string before = Bytes();
  // Under a 64 MiB address-space cap, the 4 GiB buffers below cannot be allocated; the lambda
  // returns a distinct status for each failed check.
  const int status = testsupport::RunWithAddressSpaceLimit(64ull << 20, [&] {
    // A failed resize of an existing key and a failed append of a new key must each leave the
    // stream unchanged.
    for (const char* key : {"b", "new"}) {
      if (stream_.AddBuffer(key, 1ull << 32) != nullptr) return 1;
      if (Serialise(stream_) != before || stream_.Records.size() != 2) return 2;
    }
    // After the failures the block still takes writes that grow records.
    stream_.AddString("a", "longer");
    const std::string after = Serialise(stream_);
    // "b" was the last record, so its 3 bytes are the last 3 of before and must move unchanged
    // behind the longer "a".
    if (after != StreamBytes({RecordBytes(dt_string, "a", "longer"),
                              RecordBytes(dt_buffer, "b", before.substr(before.size() - 3))}))
      return 3;
    // sm_buffer is checked in memory; sm_file is checked by reading the file on disk.
    const std::string block = GetParam() == sm_buffer ? std::string(stream_.Buffer.Data, stream_.Buffer.Size)
                                                      : testsupport::ReadFile(modeStream_.Path());
    return block == after ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}
