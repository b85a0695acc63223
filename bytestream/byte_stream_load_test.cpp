// Tests of the stream layout: loading, validation, serialisation and the key
// lookups, over hand-built bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"

using namespace testsupport;

namespace {

// A stream as this system writes it: several types, an empty key, an empty
// value, and a repeated key.
std::string SampleStream() {
  return StreamBytes({
      RecordBytes(dt_int64, "NbRows", ScalarBytes<long>(3)),
      RecordBytes(dt_string, "Name", "table"),
      RecordBytes(dt_buffer, "", ""),
      RecordBytes(dt_int32, "NbRows", ScalarBytes<int>(4)),
      RecordBytes(dt_stream, "Nested", StreamBytes({RecordBytes(dt_uint8, "b", "\x01")})),
  });
}

}  // namespace

TEST(ByteStreamLayoutTest, EmptyStreamIsSixteenBytes) {
  ByteStream fresh(false);
  EXPECT_EQ(fresh.GetStreamSize(), 16u);
  EXPECT_EQ(Serialise(fresh), Fixed64(0) + Fixed64(16));

  std::string bytes = Fixed64(0) + Fixed64(16);
  ByteStream loaded(true);
  EXPECT_TRUE(loaded.LoadStream(bytes.data(), bytes.size()));
  EXPECT_TRUE(loaded.Records.empty());
  EXPECT_EQ(Serialise(loaded), bytes);
}

TEST(ByteStreamLayoutTest, SerialisingLoadedStreamReproducesItsBytes) {
  for (bool view : {true, false}) {
    std::string bytes = SampleStream();
    ByteStream s(view);
    ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size())) << view;
    EXPECT_EQ(s.Records.size(), 5u);
    EXPECT_EQ(s.GetStreamSize(), bytes.size());
    EXPECT_EQ(Serialise(s), bytes) << view;

    std::vector<unsigned long> positions;
    EXPECT_EQ(s.GetPosList(positions), 5u);
    ASSERT_EQ(positions.size(), 6u);
    for (size_t i = 0; i < positions.size(); ++i)
      EXPECT_EQ(Fixed64(positions[i]), bytes.substr(8 + 8 * i, 8));
  }
}

TEST(ByteStreamLayoutTest, ViewsPointIntoTheInputAndCopiesDoNot) {
  std::string bytes = SampleStream();
  ByteStream view(true);
  ASSERT_TRUE(view.LoadStream(bytes.data(), bytes.size()));
  EXPECT_EQ(view.Mode, sm_view);
  std::vector<unsigned long> positions;
  view.GetPosList(positions);
  EXPECT_EQ(view.Records[1].Data, bytes.data() + positions[1]);
  EXPECT_FALSE(view.Records[1].Owned);

  ByteStream copy(false);
  ASSERT_TRUE(copy.LoadStream(bytes.data(), bytes.size()));
  EXPECT_EQ(copy.Mode, sm_records);
  EXPECT_TRUE(copy.Records[1].Owned);
  bytes.assign(bytes.size(), '\0');  // the copy keeps its bytes
  std::string name;
  EXPECT_TRUE(copy.GetString("Name", name));
  EXPECT_EQ(name, "table");
}

TEST(ByteStreamLayoutTest, RepeatedKeysKeepBothRecordsAndFindTheLast) {
  std::string bytes = SampleStream();
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  EXPECT_EQ(s.GetRecordIndex("NbRows"), 3);
  EXPECT_EQ(s.GetRecordKey(0), "NbRows");
  EXPECT_EQ(s.GetRecordValueSize("NbRows"), 4u);
  long asInt64 = -1;
  EXPECT_FALSE(s.GetInt64("NbRows", asInt64));  // the later int32 record shadows it
  int asInt32 = -1;
  EXPECT_TRUE(s.GetInt32("NbRows", asInt32));
  EXPECT_EQ(asInt32, 4);
}

TEST(ByteStreamLayoutTest, EntriesWithoutLengthAreSkipped) {
  const std::string a = RecordBytes(dt_string, "a", "xy");
  const std::string b = RecordBytes(dt_string, "b", "z");
  // Four entries: a, an empty one, one whose end lies before its start, b.
  const uint64_t p0 = 8 * 4 + 16;
  const uint64_t p1 = p0 + a.size();
  std::string bytes = RawStream(4, {p0, p1, p1, p1 - 1, p1 - 1 + b.size()}, a + b);
  // The last entry's end is measured from a shifted start; the loader takes
  // its length from the table and its bytes from where the previous record
  // ended, so b still comes out whole. The stream is one byte short of b's end.
  bytes += "!";
  ByteStream s(false);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  ASSERT_EQ(s.Records.size(), 2u);
  std::string text;
  EXPECT_TRUE(s.GetString("b", text));
  EXPECT_EQ(text, "z");
  EXPECT_EQ(Serialise(s), StreamBytes({a, b}));
}

TEST(ByteStreamLayoutTest, MalformedStreams) {
  const std::string good = RecordBytes(dt_int8, "g", "\x05");
  const auto withSecond = [&](const std::string& second, uint64_t secondLength,
                              const std::string& tail = "") {
    const uint64_t p0 = 8 * 2 + 16;
    return RawStream(2, {p0, p0 + good.size(), p0 + good.size() + secondLength}, good + second + tail);
  };
  std::string shortKey = RecordBytes(dt_string, "abc", "");
  shortKey[1] = 4;  // key length 4 in a 12-byte record
  std::string hugeKey = RecordBytes(dt_string, "abc", "");
  for (int i = 1; i <= 8; ++i) hugeKey[i] = '\xff';
  const struct {
    const char* name;
    std::string bytes;
    size_t recordsKept;
  } cases[] = {
      {"table does not fit", Fixed64(1) + Fixed64(24), 0},
      {"count overflows the table size", Fixed64(1ull << 61) + Fixed64(16), 0},
      {"count of all ones", Fixed64(~0ull) + Fixed64(16), 0},
      {"end position past the length", withSecond(good, 1000), 1},
      {"record shorter than a header", withSecond("\x01\x00\x00", 3), 1},
      {"key longer than its record", withSecond(shortKey, shortKey.size()), 1},
      {"key length of all ones", withSecond(hugeKey, hugeKey.size()), 1},
      {"type code dt_last", withSecond(RecordBytes(dt_last, "x", ""), 10), 1},
      {"type code 255", withSecond(RecordBytes(255, "x", ""), 10), 1},
      // Every position lies within the length, but the table claims the
      // records start 8 bytes before the end of the table: read one after
      // another from there, the second runs past the (truncated) bytes.
      {"record runs past the bytes",
       [&] {
         const std::string all = RawStream(2, {24, 24 + good.size(), 24 + 2 * good.size()}, good + good);
         return all.substr(0, all.size() - 4);
       }(),
       1},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    ByteStream s(true);
    EXPECT_FALSE(s.LoadStream(bytes.data(), bytes.size())) << c.name;
    EXPECT_EQ(s.Records.size(), c.recordsKept) << c.name;
    EXPECT_EQ(s.GetStreamSize(), 16 + c.recordsKept * (good.size() + 8)) << c.name;
    EXPECT_EQ(s.HasRecord("g"), c.recordsKept == 1) << c.name;
  }
}

TEST(ByteStreamLayoutTest, TooShortInputChangesNothing) {
  std::string bytes = SampleStream();
  ByteStream s(false);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  std::string seven(7, '\0');
  EXPECT_FALSE(s.LoadStream(seven.data(), 7));
  EXPECT_FALSE(s.LoadStream(nullptr, 100));
  EXPECT_EQ(s.Records.size(), 5u);

  // Eight bytes holding count 0: the 16-byte table does not fit.
  std::string eight = Fixed64(0);
  EXPECT_FALSE(s.LoadStream(eight.data(), 8));
  EXPECT_TRUE(s.Records.empty());
  EXPECT_EQ(s.GetStreamSize(), 16u);
}

TEST(ByteStreamLayoutTest, LoadingFromOwnRecordIsSafe) {
  // The new records are read out of a record of the stream being replaced.
  std::string inner = StreamBytes({RecordBytes(dt_string, "t", "inner")});
  std::string bytes = StreamBytes({RecordBytes(dt_buffer, "b", inner)});
  ByteStream s(false);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  unsigned long size = 0;
  char* value = s.GetBufferPtr("b", size);
  ASSERT_TRUE(s.LoadStream(value, size));
  std::string text;
  EXPECT_TRUE(s.GetString("t", text));
  EXPECT_EQ(text, "inner");
}

TEST(ByteStreamLayoutTest, ValidateStreamChecksTheEnvelope) {
  std::string good = SampleStream();
  EXPECT_TRUE(ByteStream::ValidateStream(good.data(), good.size()));
  std::string longer = good + "x";
  EXPECT_FALSE(ByteStream::ValidateStream(longer.data(), longer.size()));
  std::string empty = Fixed64(0) + Fixed64(16);
  EXPECT_TRUE(ByteStream::ValidateStream(empty.data(), empty.size()));
  std::string countOnly = Fixed64(0);
  EXPECT_FALSE(ByteStream::ValidateStream(countOnly.data(), countOnly.size()));
  std::string seven(7, '\0');
  EXPECT_FALSE(ByteStream::ValidateStream(seven.data(), seven.size()));
  std::string overflow = Fixed64(1ull << 61) + Fixed64(16);
  EXPECT_FALSE(ByteStream::ValidateStream(overflow.data(), overflow.size()));
  EXPECT_FALSE(ByteStream::ValidateStream(nullptr, 16));
}

TEST(ByteStreamLookupTest, OutOfRangeLookups) {
  std::string bytes = SampleStream();
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  EXPECT_EQ(s.GetRecordKey(5), "");
  EXPECT_EQ(s.GetRecord(5), nullptr);
  EXPECT_EQ(s.GetRecord("absent"), nullptr);
  EXPECT_EQ(s.GetRecordIndex("absent"), -1);
  EXPECT_EQ(s.GetRecordValueSize("absent"), 0u);
  EXPECT_EQ(s.GetRecord("Name"), &s.Records[1]);
  EXPECT_EQ(s.GetRecord(1), &s.Records[1]);
  EXPECT_TRUE(s.HasRecord(""));

  // An index entry that names no record is treated as absent.
  s.Index["Name"] = 99;
  s.Index[""] = -2;
  for (const char* key : {"Name", ""}) {
    EXPECT_FALSE(s.HasRecord(key));
    EXPECT_EQ(s.GetRecord(key), nullptr);
    EXPECT_EQ(s.GetRecordIndex(key), -1);
    std::string text = "kept";
    EXPECT_FALSE(s.GetString(key, text));
    EXPECT_EQ(text, "kept");
  }
}

TEST(ByteStreamLifecycleTest, ResetMoveAndClear) {
  std::string bytes = SampleStream();
  ByteStream s(false);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));

  ByteStream moved(std::move(s));
  EXPECT_EQ(moved.Records.size(), 5u);
  EXPECT_EQ(moved.GetStreamSize(), bytes.size());
  EXPECT_TRUE(s.Records.empty());
  EXPECT_TRUE(s.Index.empty());
  EXPECT_EQ(s.GetStreamSize(), 16u);

  ByteStream target(true);
  target = std::move(moved);
  EXPECT_FALSE(target.IsView);
  EXPECT_EQ(target.Mode, sm_records);
  EXPECT_EQ(Serialise(target), bytes);

  target.Reset();
  EXPECT_TRUE(target.Records.empty());
  EXPECT_FALSE(target.HasRecord("Name"));
  EXPECT_EQ(target.Mode, sm_records);
  EXPECT_EQ(Serialise(target), Fixed64(0) + Fixed64(16));
}
