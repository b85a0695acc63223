// Tests of pre-allocation: the layout plan, and laying it out in the stream's
// Buffer, in a new mapped file and in caller memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/capture.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

using Entries = std::vector<ByteStream::PreAllocEntry>;

// (a, int32, any size) and (b, buffer, 100): 156 bytes with positions 32, 46, 156.
const Entries k156 = {{"a", dt_int32, 0}, {"b", dt_buffer, 100}};

// Where a test lays the entries out.
enum class Target { kBuffer, kFile, kMemory };

// Lays out entries in whichever target the parameter names, then inspects both the stream and the
// raw block.
class PreAllocateTest : public ::testing::TestWithParam<Target> {
 protected:
  bool Lay(const Entries& entries) {
    switch (GetParam()) {
      case Target::kBuffer:
        return stream_.PreAllocate(entries, "");
      case Target::kFile:
        return stream_.PreAllocate(entries, path_);
      case Target::kMemory: {
        // memory_ offers 512 bytes, enough for every layout these tests make.
        unsigned long capacity = memory_.size();
        return stream_.PreAllocate(entries, memory_.data(), capacity);
      }
    }
    // Unreachable for the three enum values; it keeps a return value on every path.
    return false;
  }

  // Relies on the Target order kBuffer, kFile, kMemory matching this array.
  StorageMode Mode() const {
    const StorageMode modes[] = {sm_buffer, sm_file, sm_external};
    return modes[static_cast<int>(GetParam())];
  }

  // The block's bytes: the Buffer, the file on disk, or the caller memory.
  std::string Block() const {
    switch (GetParam()) {
      case Target::kBuffer:
        return std::string(stream_.Buffer.Data, stream_.Buffer.Size);
      case Target::kFile:
        // Reads the file back from disk, so writes made through record pointers must be visible in
        // the file.
        return testsupport::ReadFile(path_);
      case Target::kMemory:
        // Only the first GetStreamSize() bytes of the 512-byte memory_ belong to the block.
        return memory_.substr(0, stream_.GetStreamSize());
    }
    return {};
  }

  testsupport::TempDir dir_;
  // Members are initialised in declaration order, so dir_ exists before path_ is built from it.
  const std::string path_ = dir_.File("pre.vorla");
  std::string memory_ = std::string(512, '\0');
  // Declared last, so it is destroyed before the file's directory and memory_.
  ByteStream stream_{false};
};

std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
  const char* names[] = {"Buffer", "File", "Memory"};
  return names[static_cast<int>(info.param)];
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Targets, PreAllocateTest,
                         ::testing::Values(Target::kBuffer, Target::kFile, Target::kMemory), TargetName);

// Two keys give a 32-byte table (8 * 2 + 16). Record a is 4 + 10 = 14 bytes, ending at 46. Record
// b is 100 + 10 = 110 bytes, ending at 156.
TEST_P(PreAllocateTest, LaysOutThe156ByteStream) {
  // PreAllocate calls Reset first, so this record must be gone afterwards.
  stream_.AddString("old", "dropped");
  ASSERT_TRUE(Lay(k156));
  EXPECT_EQ(stream_.Mode, Mode());
  EXPECT_EQ(stream_.GetStreamSize(), 156u);
  EXPECT_FALSE(stream_.HasRecord("old"));
  std::vector<unsigned long> positions;
  // GetPosList returns the count, 2, and fills in three positions, the last one being the total
  // size.
  EXPECT_EQ(stream_.GetPosList(positions), 2u);
  EXPECT_EQ(positions, (std::vector<unsigned long>{32, 46, 156}));

  // Fill the values in place through the record pointers.
  const int a = -4;
  // Value() points into the block itself, so the value is filled in place without any writer call.
  std::memcpy(stream_.GetRecord("a")->Value(), &a, 4);
  unsigned long size = 0;
  char* b = stream_.GetBufferPtr("b", size);
  ASSERT_EQ(size, 100u);
  std::memset(b, 'b', 100);
  const std::string expected = StreamBytes(
      {RecordBytes(dt_int32, "a", ScalarBytes<int>(-4)), RecordBytes(dt_buffer, "b", std::string(100, 'b'))});
  EXPECT_EQ(Serialise(stream_), expected);
  // The block itself equals the serialisation, which shows the records are views on it.
  EXPECT_EQ(Block(), expected);
  for (const ByteStreamBuffer& record : stream_.Records) EXPECT_FALSE(record.Owned);
}

// With no entries the plan's total is 16, not 0, so PreAllocate succeeds and writes the empty
// layout.
TEST_P(PreAllocateTest, NoEntriesGiveAnEmptyStream) {
  ASSERT_TRUE(Lay({}));
  EXPECT_EQ(stream_.Mode, Mode());
  EXPECT_EQ(Block(), Fixed64(0) + Fixed64(16));
}

// Writers of the same size only rewrite the value inside the block; in caller
// memory they store an owned record instead, and the memory keeps the old value.
TEST_P(PreAllocateTest, WritesIntoPreAllocatedKeys) {
  ASSERT_TRUE(Lay({{"n", dt_int64, 8}, {"t", dt_string, 3}}));
  // The pointer is kept to check that a same-size write reuses the same bytes.
  const char* value = stream_.GetRecord("n")->Value();
  stream_.AddInt64("n", 77);
  stream_.AddString("t", "abc");
  const std::string expected =
      StreamBytes({RecordBytes(dt_int64, "n", ScalarBytes<long>(77)), RecordBytes(dt_string, "t", "abc")});
  EXPECT_EQ(Serialise(stream_), expected);
  // In caller memory the writer stores an owned copy, and the memory keeps the original zeroed
  // value.
  if (GetParam() == Target::kMemory) {
    EXPECT_TRUE(stream_.GetRecord("n")->Owned);
    EXPECT_NE(Block(), expected);
  } else {
    EXPECT_EQ(stream_.GetRecord("n")->Value(), value);
    EXPECT_EQ(Block(), expected);
  }
}

// Three keys give a 40-byte table. Records a (15), b (110) and d (18) then give positions 40, 55,
// 165 and 183.
TEST(PreAllocatePlanTest, FiltersAndMergesEntries) {
  const Entries entries = {
      {"a", dt_int32, 0},                              // scalar: 4 value bytes whatever the size
      {"", dt_int8, 1},                                // empty key: left out
      {"n", dt_none, 4},                               // dt_none: left out
      {"z", dt_buffer, 0},                             // empty value: left out
      {"b", dt_buffer, 100},                           //
      {"d", dt_double, 0},                             // 8 value bytes
      {"a", dt_string, 5},                             // repeated key: later code and size, first place
      {"x", dt_last, 4},                               // dt_last: left out
      {"y", static_cast<ByteStreamDataType>(200), 4},  // not a record code: left out
  };
  // The outputs start out holding stale values, which the opening fail() call must clear.
  std::vector<std::string> keys{"stale"};
  std::vector<ByteStreamDataType> types{dt_json};
  std::vector<unsigned long> sizes{1};
  std::vector<unsigned long> positions{1};
  const unsigned long total = ByteStream::GetPreAllocateDetails(entries, keys, types, sizes, positions);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(types, (std::vector<ByteStreamDataType>{dt_string, dt_buffer, dt_double}));
  EXPECT_EQ(sizes, (std::vector<unsigned long>{15, 110, 18}));
  EXPECT_EQ(positions, (std::vector<unsigned long>{40, 55, 165, 183}));
  EXPECT_EQ(total, 183u);
  EXPECT_EQ(ByteStream::GetPreAllocateSize(entries), 183u);

  ByteStream s(false);
  ASSERT_TRUE(s.PreAllocate(entries, ""));
  // The repeated "a" keeps its first place but takes the later code and size.
  EXPECT_EQ(s.GetRecordKey(0), "a");
  EXPECT_EQ(s.GetRecord("a")->Type(), dt_string);
  EXPECT_EQ(s.GetRecordValueSize("a"), 5u);
  EXPECT_EQ(s.GetRecordValueSize("d"), 8u);
}

TEST(PreAllocatePlanTest, APlanBeyond64BitsIsRefused) {
  // The first record's size, or the running position after it, goes past 64 bits, so fail() clears
  // all outputs and returns 0.
  const Entries entries = {{"a", dt_buffer, ~0ul - 20}, {"b", dt_buffer, 100}};
  std::vector<std::string> keys;
  std::vector<ByteStreamDataType> types;
  std::vector<unsigned long> sizes;
  std::vector<unsigned long> positions;
  EXPECT_EQ(ByteStream::GetPreAllocateDetails(entries, keys, types, sizes, positions), 0u);
  EXPECT_TRUE(keys.empty() && types.empty() && sizes.empty() && positions.empty());
  EXPECT_EQ(ByteStream::GetPreAllocateSize({{"k", dt_buffer, ~0ul - 5}}), 0u);
  ByteStream s(false);
  EXPECT_FALSE(s.PreAllocate(entries, ""));
  // The mode is set only after a plan succeeds, so the stream stays in sm_records.
  EXPECT_EQ(s.Mode, sm_records);
}

TEST(PreAllocateRefusalTest, ViewStreamsAndSmallMemoryAreRefused) {
  std::string bytes = StreamBytes({RecordBytes(dt_int8, "k", "\x01")});
  ByteStream view(true);
  ASSERT_TRUE(view.LoadStream(bytes.data(), bytes.size()));
  std::string memory(156, '\0');
  // Capacity is one byte short of the 156 the plan needs.
  unsigned long capacity = 155;
  EXPECT_FALSE(view.PreAllocate(k156, ""));
  EXPECT_FALSE(view.PreAllocate(k156, memory.data(), capacity));
  // The IsView check comes before Reset, so the view keeps its mode and its one record.
  EXPECT_EQ(view.Mode, sm_view);
  EXPECT_EQ(view.Records.size(), 1u);

  ByteStream s(false);
  EXPECT_FALSE(s.PreAllocate(k156, memory.data(), capacity));
  EXPECT_EQ(s.Mode, sm_records);
  // The capacity check fails before LayOut, so memory is not touched.
  EXPECT_EQ(memory, std::string(156, '\0'));  // nothing written
  // Null memory is refused even though the capacity (assigned in the argument) is large enough.
  EXPECT_FALSE(s.PreAllocate(k156, nullptr, capacity = 1000));
  capacity = 156;
  EXPECT_TRUE(s.PreAllocate(k156, memory.data(), capacity));
  // PreAllocate does not change the capacity it is given.
  EXPECT_EQ(capacity, 156u);
  EXPECT_EQ(s.Mode, sm_external);
  // Record b is a view at position 46 in the caller's memory.
  EXPECT_EQ(s.Records[1].Data, memory.data() + 46);
}
