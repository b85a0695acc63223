// Tests of nested stream records, deep copies and byte-range views, run over
// every writable storage mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

// The expected serialised bytes of InnerStream(): its two records behind the count and position
// table. Nested values and views are compared with these bytes one byte at a time.
const std::string kInner = StreamBytes(
    {RecordBytes(dt_string, "Name", "col"), RecordBytes(dt_int32, "Width", ScalarBytes<int>(12))});

// An owned (sm_records) stream holding kInner's records.
ByteStream InnerStream() {
  ByteStream s(false);
  s.AddString("Name", "col");
  s.AddInt32("Width", 12);
  return s;
}

// Runs each test with stream_ switched into one storage mode. SetUp pre-allocates an empty layout
// for every mode except sm_records.
class ByteStreamNestedTest : public ::testing::TestWithParam<StorageMode> {
 protected:
  void SetUp() override {
    // PreAllocate takes the capacity by reference. The 64 bytes of memory_ hold the 16-byte empty
    // layout that an empty entry list produces.
    unsigned long capacity = sizeof memory_;
    if (GetParam() == sm_buffer) {
      // An empty path with no entries gives a 16-byte Buffer block and sets the mode to sm_buffer.
      ASSERT_TRUE(stream_.PreAllocate({}, ""));
    } else if (GetParam() == sm_file) {
      ASSERT_TRUE(stream_.PreAllocate({}, dir_.File("s.vorla")));
    } else if (GetParam() == sm_external) {
      // Caller memory gives sm_external. Writers that do not fit the laid-out records store owned
      // records instead of writing into memory_.
      ASSERT_TRUE(stream_.PreAllocate({}, memory_, capacity));
    }
    // Checks that each parameter really switched the mode. If a PreAllocate call failed, the
    // stream would have stayed in sm_records.
    ASSERT_EQ(stream_.Mode, GetParam());
  }

  testsupport::TempDir dir_;
  char memory_[64];
  // stream_ is declared last, so it is destroyed first, before the temporary directory and the
  // memory it may use go away.
  ByteStream stream_{false};
};

}  // namespace

// ModeName, from testing/stream_modes.h, gives each instance a readable suffix.
INSTANTIATE_TEST_SUITE_P(Modes, ByteStreamNestedTest,
                         ::testing::Values(sm_records, sm_buffer, sm_file, sm_external), ModeName);

TEST_P(ByteStreamNestedTest, AddStreamStoresTheLayoutAndGetStreamReadsItBack) {
  stream_.AddInt8("before", 1);
  stream_.AddStream("empty", ByteStream(false));
  stream_.AddStream("inner", InnerStream());
  EXPECT_EQ(Serialise(stream_), StreamBytes({RecordBytes(dt_int8, "before", "\x01"),
                                             RecordBytes(dt_stream, "empty", Fixed64(0) + Fixed64(16)),
                                             RecordBytes(dt_stream, "inner", kInner)}));
  EXPECT_EQ(stream_.GetRecordValueSize("empty"), 16u);

  // A view stream (true) reads the nested record without copying it out. With no records, the view
  // reads back as empty.
  ByteStream empty(true);
  EXPECT_TRUE(stream_.GetStream("empty", empty));
  EXPECT_TRUE(empty.Records.empty());
  ByteStream inner(true);
  ASSERT_TRUE(stream_.GetStream("inner", inner));
  EXPECT_EQ(Serialise(inner), kInner);

  // Rewriting the key with a smaller stream replaces the record.
  stream_.AddStream("inner", ByteStream(false));
  // The value shrinks to the 16-byte empty layout under the same key.
  EXPECT_EQ(stream_.GetRecordValueSize("inner"), 16u);
}

TEST_P(ByteStreamNestedTest, AddStreamVectorStoresAnItemTableOfLayouts) {
  std::vector<ByteStream> streams;
  streams.push_back(InnerStream());
  // The empty stream in the middle gives a 16-byte item between two longer ones. This exercises
  // item lengths that are not uniform.
  streams.emplace_back(false);
  streams.push_back(InnerStream());
  // The extra record makes the third layout differ from kInner, so each item must keep its own
  // length.
  streams.back().AddDouble("Scale", 0.5);
  // The expected bytes are captured before the vector is written, so the comparison does not
  // depend on the write.
  const std::string third = Serialise(streams[2]);
  stream_.AddStreamVector("cols", streams);
  std::vector<ByteStream> none;
  // An empty vector still writes a record: an item table with no items.
  stream_.AddStreamVector("none", none);
  EXPECT_EQ(Serialise(stream_),
            StreamBytes({RecordBytes(dt_stream_vector, "cols",
                                     ItemTableBytes({kInner, Fixed64(0) + Fixed64(16), third})),
                         RecordBytes(dt_stream_vector, "none", ItemTableBytes({}))}));

  std::vector<ByteStream> back;
  ASSERT_TRUE(stream_.GetStreamVector("cols", back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(Serialise(back[0]), kInner);
  EXPECT_TRUE(back[1].Records.empty());
  EXPECT_EQ(Serialise(back[2]), third);
}

// Sources that view this stream's own bytes: writing the new record may move
// or resize what they view, so they must be read before the write. (A view
// is itself valid only until the next write, so each write takes a new one.)
TEST_P(ByteStreamNestedTest, SourcesViewingThisStreamAreReadBeforeTheWrite) {
  // The padding record sits after "inner", so appending "copy" grows the block behind the record
  // that the view reads.
  stream_.AddStream("inner", InnerStream());
  stream_.AddBuffer("pad", std::string(30, 'p').data(), 30);
  const auto view = [&] {
    ByteStream inner(true);
    EXPECT_TRUE(stream_.GetStream("inner", inner));
    return inner;
  };
  stream_.AddStream("copy", view());   // appends: the block may move
  stream_.AddStream("inner", view());  // same size: in place
  std::vector<ByteStream> views;
  views.push_back(view());
  stream_.AddStreamVector("inner", views);  // grows the record the view points into
  // The expected value of "self" is the stream as it was before the record is added. Because
  // source and target are the same, MayAlias stages the bytes first.
  const std::string self = Serialise(stream_);
  stream_.AddStream("self", stream_);
  // "inner" keeps its first place even though its type changed to dt_stream_vector.
  EXPECT_EQ(Serialise(stream_),
            StreamBytes({RecordBytes(dt_stream_vector, "inner", ItemTableBytes({kInner})),
                         RecordBytes(dt_buffer, "pad", std::string(30, 'p')),
                         RecordBytes(dt_stream, "copy", kInner), RecordBytes(dt_stream, "self", self)}));
}

TEST_P(ByteStreamNestedTest, GetCopyIsIndependentOfItsSource) {
  stream_.AddStream("inner", InnerStream());
  stream_.AddString("t", "text");
  const std::string bytes = Serialise(stream_);
  // GetCopy serialises into a temporary buffer and loads it into a new non-view stream, whatever
  // the source's mode.
  ByteStream copy = stream_.GetCopy();
  EXPECT_EQ(copy.Mode, sm_records);
  EXPECT_FALSE(copy.IsView);
  EXPECT_EQ(Serialise(copy), bytes);
  for (const ByteStreamBuffer& record : copy.Records) EXPECT_TRUE(record.Owned);
  // Rewriting a key in the copy must leave the source's bytes as they were.
  copy.AddString("t", "changed");
  EXPECT_EQ(Serialise(stream_), bytes);
}

TEST(ByteStreamCopyTest, CopyOfAViewOutlivesItsSource) {
  auto bytes = std::make_unique<std::string>(kInner);
  auto source = std::make_unique<ByteStream>(true);
  ASSERT_TRUE(source->LoadStream(bytes->data(), bytes->size()));
  ByteStream copy = source->GetCopy();
  // Freeing both the view source and the bytes it viewed proves that the copy owns its data.
  source.reset();
  bytes.reset();
  std::string name;
  EXPECT_TRUE(copy.GetString("Name", name));
  EXPECT_EQ(name, "col");
  EXPECT_EQ(Serialise(copy), kInner);

  // A view with no records takes GetCopy's early return, which still yields a non-view stream with
  // the 16-byte empty layout.
  ByteStream empty = ByteStream(true).GetCopy();
  EXPECT_FALSE(empty.IsView);
  EXPECT_EQ(Serialise(empty), Fixed64(0) + Fixed64(16));
}

TEST_P(ByteStreamNestedTest, GetStreamViewServesAnyRange) {
  stream_.AddInt32("a", 7);
  stream_.AddString("bb", "hello");
  stream_.AddStream("c", InnerStream());
  const std::string whole = Serialise(stream_);
  const unsigned long size = whole.size();
  // Three records give a count word plus four positions: 8 * 3 + 16 = 40 bytes before the first
  // record.
  const unsigned long table = 8 * 3 + 16;  // first record byte
  // The cases cover ranges inside the count word, straddling the table and the first record,
  // inside and across records, at and past the end, near the top of the unsigned range, longer
  // than the stream, and empty. For example, {table - 3, 6} takes the last 3 bytes of the position
  // word at offset 32 and the first 3 bytes of record 0.
  const struct {
    unsigned long offset;
    unsigned long n;
  } cases[] = {
      {0, size},       {3, 2},         {0, 8},           {5, 9},        {table - 3, 6},
      {table + 2, 4},  {table, 22},    {table + 20, 30}, {size - 1, 5}, {size, 4},
      {size + 100, 4}, {~0ul - 2, 10}, {0, size + 50},   {9, 0},
  };
  for (const auto& c : cases) {
    // Four extra sentinel bytes past n catch any write beyond the requested range.
    std::string out(c.n + 4, '\x5A');
    stream_.GetStreamView(out.data(), c.offset, c.n);
    // The expected bytes are clipped to the stream's size. Offsets at or past the end expect
    // nothing.
    const std::string expected =
        c.offset < size ? whole.substr(c.offset, std::min(c.n, size - c.offset)) : std::string();
    EXPECT_EQ(out.substr(0, expected.size()), expected) << c.offset << " + " << c.n;
    // Nothing is written past the stream's end.
    EXPECT_EQ(out.substr(expected.size()), std::string(out.size() - expected.size(), '\x5A'))
        << c.offset << " + " << c.n;
  }
}

// A view stream ignores AddStream and AddStreamVector. AddEncoded returns before anything is
// written.
TEST(ByteStreamViewWriteTest, NestedWritersRefuseAViewStream) {
  std::string bytes = kInner;
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  std::vector<ByteStream> streams;
  streams.emplace_back(false);
  s.AddStream("x", InnerStream());
  s.AddStreamVector("y", streams);
  // The viewed bytes are unchanged, and the two records of kInner are all that remain.
  EXPECT_EQ(bytes, kInner);
  EXPECT_EQ(s.Records.size(), 2u);
}
