// Tests of the typed getters over hand-built records: type matching, value
// decoding, and values whose size does not fit their type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/loaded_stream.h"
#include "testing/scalar_samples.h"
#include "testing/stream_bytes.h"

using namespace testsupport;

// Each getter succeeds only on a record stored with its own type code; GetChar shares the int8
// record and GetBool shares the uint8 record, so those pairs succeed on the same keys.
TEST(ByteStreamGetTest, ScalarGettersMatchTheirCodeExactly) {
  LoadedStream s(samples::ScalarRecords());
  signed char i8 = 0;
  unsigned char u8 = 0;
  char c = 0;
  bool b = false;
  short i16 = 0;
  unsigned short u16 = 0;
  int i32 = 0;
  unsigned u32 = 0;
  long i64 = 0;
  unsigned long u64 = 0;
  float f = 0;
  double d = 0;
  EXPECT_TRUE(s->GetInt8("i8", i8) && i8 == samples::kInt8);
  EXPECT_TRUE(s->GetChar("i8", c) && c == samples::kInt8);
  EXPECT_TRUE(s->GetUInt8("u8", u8) && u8 == samples::kUInt8);
  EXPECT_TRUE(s->GetBool("u8", b) && b);  // any non-zero byte reads as true
  EXPECT_TRUE(s->GetInt16("i16", i16) && i16 == samples::kInt16);
  EXPECT_TRUE(s->GetUInt16("u16", u16) && u16 == samples::kUInt16);
  EXPECT_TRUE(s->GetInt32("i32", i32) && i32 == samples::kInt32);
  EXPECT_TRUE(s->GetUInt32("u32", u32) && u32 == samples::kUInt32);
  EXPECT_TRUE(s->GetInt64("i64", i64) && i64 == samples::kInt64);
  EXPECT_TRUE(s->GetUInt64("u64", u64) && u64 == samples::kUInt64);
  EXPECT_TRUE(s->GetFloat("f", f) && f == samples::kFloat);
  EXPECT_TRUE(s->GetDouble("d", d) && d == samples::kDouble);

  // Same width, other code; and absent keys: false, output unchanged.
  long keep64 = 11;
  EXPECT_FALSE(s->GetInt64("i32", keep64));
  EXPECT_FALSE(s->GetInt64("u64", keep64));
  EXPECT_FALSE(s->GetInt64("d", keep64));
  EXPECT_FALSE(s->GetInt64("none", keep64));
  EXPECT_EQ(keep64, 11);
  int keep32 = 12;
  EXPECT_FALSE(s->GetInt32("u32", keep32));
  EXPECT_FALSE(s->GetInt32("f", keep32));
  EXPECT_EQ(keep32, 12);
  bool keepBool = false;
  // The int8 byte is non-zero, yet GetBool refuses it: bool reads the uint8 code only, so the
  // output keeps its false.
  EXPECT_FALSE(s->GetBool("i8", keepBool));
  EXPECT_FALSE(keepBool);
}

TEST(ByteStreamGetTest, ScalarValuesOfTheWrongWidth) {
  // A value shorter than its type fills the low-order bytes it has; a longer
  // one gives only the type's width. Neither reaches past record or output.
  LoadedStream s({
      RecordBytes(dt_int64, "short", "\x01\x02\x03"),
      RecordBytes(dt_int16, "long", "\x01\x02\x03\x04\x05"),
      RecordBytes(dt_int32, "empty", ""),
      RecordBytes(dt_uint8, "emptyBool", ""),
  });
  long shortOut = -1;
  EXPECT_TRUE(s->GetInt64("short", shortOut));
  // Worked value: the three bytes 01 02 03 land in the low-order bytes as 0x030201, and the upper
  // five bytes keep the 0xff of the starting -1, giving 0xffffffffff030201.
  EXPECT_EQ(static_cast<unsigned long>(shortOut), 0xffffffffff030201ul);
  // The guard sits right after the output short, so a getter that copied all five stored bytes
  // instead of two would change it from 0x5555.
  struct {
    short value = 0;
    short guard = 0x5555;
  } longOut;
  EXPECT_TRUE(s->GetInt16("long", longOut.value));
  EXPECT_EQ(longOut.value, 0x0201);
  EXPECT_EQ(longOut.guard, 0x5555);
  // An empty int32 value still returns true but copies nothing, so the caller's 42 survives.
  int emptyOut = 42;
  EXPECT_TRUE(s->GetInt32("empty", emptyOut));
  EXPECT_EQ(emptyOut, 42);
  // An empty bool value does not read as false: the getter succeeds and the earlier true stays.
  bool boolOut = true;
  EXPECT_TRUE(s->GetBool("emptyBool", boolOut));
  EXPECT_TRUE(boolOut);
}

TEST(ByteStreamGetTest, TextsAndBuffers) {
  LoadedStream s({
      RecordBytes(dt_string, "text", std::string("a\0b", 3)),
      RecordBytes(dt_string, "emptyText", ""),
      RecordBytes(dt_buffer, "buf", "xyz"),
      RecordBytes(dt_buffer, "emptyBuf", ""),
  });
  // The stored text holds an embedded zero byte and comes back with length 3, so its length comes
  // from the record, not from a terminator.
  std::string text = "old";
  EXPECT_TRUE(s->GetString("text", text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  EXPECT_TRUE(s->GetString("emptyText", text));
  EXPECT_EQ(text, "");
  text = "old";
  // A buffer record is not a text: GetString fails and leaves "old" in place.
  EXPECT_FALSE(s->GetString("buf", text));
  EXPECT_EQ(text, "old");

  AppCore::CharBuffer copied;
  ASSERT_TRUE(s->GetBuffer("buf", copied));
  EXPECT_EQ(std::string(copied.Data, copied.Size), "xyz");
  // Unlike GetString, which accepts an empty text, GetBuffer fails on an empty buffer and keeps
  // the earlier copy "xyz".
  EXPECT_FALSE(s->GetBuffer("emptyBuf", copied));
  EXPECT_EQ(std::string(copied.Data, copied.Size), "xyz");
  EXPECT_FALSE(s->GetBuffer("text", copied));

  char raw[3] = {};
  // This overload is given no size, so the caller's array is sized to the whole value, three bytes
  // here.
  EXPECT_TRUE(s->GetBuffer("buf", static_cast<void*>(raw)));
  EXPECT_EQ(std::string(raw, 3), "xyz");
  EXPECT_FALSE(s->GetBuffer("emptyBuf", static_cast<void*>(raw)));

  unsigned long size = 99;
  char* in = s->GetBufferPtr("buf", size);
  EXPECT_EQ(size, 3u);
  // Worked offset: a record starts with a 9-byte header, one type byte and an 8-byte key length,
  // then the 3-byte key "buf", so the value begins 12 bytes in.
  EXPECT_EQ(in, s->GetRecord("buf")->Data + 9 + 3);
  EXPECT_EQ(s->GetBufferPtr("emptyBuf", size), nullptr);
  EXPECT_EQ(size, 0u);
  size = 99;
  // A record of the wrong type also resets size from 99 to 0, as an empty buffer does.
  EXPECT_EQ(s->GetBufferPtr("text", size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(ByteStreamGetTest, ScalarVectors) {
  LoadedStream s({
      RecordBytes(dt_int32_vector, "ints", ScalarVectorBytes<int>({1, -2, 3})),
      RecordBytes(dt_uint64_vector, "none", ScalarVectorBytes<unsigned long>({})),
      RecordBytes(dt_double_vector, "doubles", ScalarVectorBytes<double>({0.5, 1e300})),
      RecordBytes(dt_int8_vector, "bytes", ScalarVectorBytes<signed char>({-1, 2})),
  });
  std::vector<int> ints;
  EXPECT_TRUE(s->GetInt32Vector("ints", ints));
  EXPECT_EQ(ints, (std::vector<int>{1, -2, 3}));
  // The output starts with two elements; an empty vector record replaces them rather than
  // appending.
  std::vector<unsigned long> none{5, 6};
  EXPECT_TRUE(s->GetUInt64Vector("none", none));
  EXPECT_TRUE(none.empty());
  std::vector<double> doubles;
  EXPECT_TRUE(s->GetDoubleVector("doubles", doubles));
  EXPECT_EQ(doubles, (std::vector<double>{0.5, 1e300}));
  std::vector<signed char> bytes;
  EXPECT_TRUE(s->GetInt8Vector("bytes", bytes));
  EXPECT_EQ(bytes, (std::vector<signed char>{-1, 2}));

  // A record of another code leaves the output as it was, whereas a malformed record of the right
  // code empties it.
  std::vector<unsigned int> other{9};
  EXPECT_FALSE(s->GetUInt32Vector("ints", other));  // another code: untouched
  EXPECT_EQ(other, (std::vector<unsigned int>{9}));
}

TEST(ByteStreamGetTest, MalformedScalarVectorsEmptyTheOutput) {
  // A vector value is an 8-byte count followed by that many elements. Worked overflow: 2^62
  // elements of 4 bytes make 2^64, which wraps to 0 in 64 bits, yet four element bytes follow and
  // the value must still be refused.
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"no room for the count", "\x02\x00\x00"},
      {"count claims more elements", Fixed64(3) + ScalarBytes<int>(1) + ScalarBytes<int>(2)},
      {"count times width overflows", Fixed64(1ull << 62) + ScalarBytes<int>(1)},
      {"trailing byte", ScalarVectorBytes<int>({1, 2}) + "!"},
      {"partial element", Fixed64(1) + "\x01\x02"},
  };
  for (const auto& c : cases) {
    LoadedStream s({RecordBytes(dt_int32_vector, "v", c.value)});
    std::vector<int> out{7, 8};
    EXPECT_FALSE(s->GetInt32Vector("v", out)) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(ByteStreamGetTest, TextVectors) {
  LoadedStream s({RecordBytes(dt_string_vector, "names", ItemTableBytes({"a", "", "bc"})),
                  RecordBytes(dt_string_vector, "none", ItemTableBytes({}))});
  std::vector<std::string> names;
  EXPECT_TRUE(s->GetStringVector("names", names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "", "bc"}));
  // Worked size: an 8-byte count, four 8-byte offsets for three items plus the end, and the data
  // "a" and "bc": 8 + 32 + 3 = 43.
  EXPECT_EQ(s->GetRecordValueSize("names"), 43u);
  EXPECT_TRUE(s->GetStringVector("none", names));
  EXPECT_TRUE(names.empty());
}

// Item tables whose offsets do not describe their value. Text vectors empty
// their output; buffer and stream vectors leave theirs as it was.
TEST(ByteStreamGetTest, MalformedItemTables) {
  // Offsets 0 and 1 describe one item holding one byte; the cases pair them with counts and data
  // that disagree.
  const std::string offsets01 = Fixed64(0) + Fixed64(1);
  // In the overflow case 2^61 offsets of 8 bytes make 2^64, which wraps to 0 in 64 bits.
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"shorter than count and one offset", Fixed64(0)},
      {"count past the value", Fixed64(5) + offsets01 + "x"},
      {"count overflows", Fixed64(1ull << 61) + offsets01 + "x"},
      {"first offset not zero", Fixed64(1) + Fixed64(1) + Fixed64(1) + "x"},
      {"offsets decrease", Fixed64(2) + Fixed64(0) + Fixed64(2) + Fixed64(1) + "xy"},
      {"offset past the data", Fixed64(1) + Fixed64(0) + Fixed64(9) + "x"},
      {"data longer than the last offset", Fixed64(1) + offsets01 + "xy"},
  };
  // The same broken bytes are stored under all three vector types, so each getter meets every
  // malformation.
  for (const auto& c : cases) {
    LoadedStream s({RecordBytes(dt_string_vector, "t", c.value), RecordBytes(dt_buffer_vector, "b", c.value),
                    RecordBytes(dt_stream_vector, "s", c.value)});
    std::vector<std::string> texts{"x"};
    EXPECT_FALSE(s->GetStringVector("t", texts)) << c.name;
    EXPECT_TRUE(texts.empty()) << c.name;
    // The two outputs start with different lengths, so a getter that touched either one would show
    // here.
    std::vector<void*> ptrs{nullptr};
    std::vector<unsigned long> sizes{1, 2};
    EXPECT_FALSE(s->GetBufferVector("b", ptrs, sizes)) << c.name;
    EXPECT_EQ(ptrs.size(), 1u);
    EXPECT_EQ(sizes.size(), 2u);
    std::vector<AppCore::CharBuffer> buffers(3);
    EXPECT_FALSE(s->GetBufferVector("b", buffers)) << c.name;
    EXPECT_EQ(buffers.size(), 3u);
    std::vector<ByteStream> streams;
    streams.emplace_back(true);
    EXPECT_FALSE(s->GetStreamVector("s", streams)) << c.name;
    EXPECT_EQ(streams.size(), 1u);
  }
}

TEST(ByteStreamGetTest, BufferVectors) {
  LoadedStream s({RecordBytes(dt_buffer_vector, "b", ItemTableBytes({"ab", "", "cde"}))});
  std::vector<void*> ptrs;
  std::vector<unsigned long> sizes;
  ASSERT_TRUE(s->GetBufferVector("b", ptrs, sizes));
  EXPECT_EQ(sizes, (std::vector<unsigned long>{2, 0, 3}));
  // The 9-byte header and the 1-byte key "b" come before the value.
  char* value = s->GetRecord("b")->Data + 9 + 1;
  // Item data follows the 8-byte count and four 8-byte offsets; the third item starts at offset 2,
  // right after "ab".
  EXPECT_EQ(ptrs[0], value + 8 + 8 * 4 + 0);
  // A zero-length item yields a null pointer rather than a pointer into the data.
  EXPECT_EQ(ptrs[1], nullptr);
  EXPECT_EQ(ptrs[2], value + 8 + 8 * 4 + 2);

  std::vector<AppCore::CharBuffer> copies;
  ASSERT_TRUE(s->GetBufferVector("b", copies));
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(std::string(copies[0].Data, copies[0].Size), "ab");
  EXPECT_EQ(copies[1].Size, 0u);
  EXPECT_EQ(std::string(copies[2].Data, copies[2].Size), "cde");
}

// Only a value that is exactly one whole stream is accepted, from a stream or a buffer record: one
// trailing byte, an empty value, or a text record makes GetStream fail, while the 16-byte empty
// stream succeeds with no records.
TEST(ByteStreamGetTest, NestedStreams) {
  const std::string inner = StreamBytes({RecordBytes(dt_string, "k", "v")});
  const std::vector<std::string> records = {
      RecordBytes(dt_stream, "stream", inner),
      RecordBytes(dt_buffer, "buffer", inner),
      RecordBytes(dt_buffer, "longer", inner + "!"),
      RecordBytes(dt_stream, "emptyValue", ""),
      RecordBytes(dt_stream, "emptyStream", Fixed64(0) + Fixed64(16)),
      RecordBytes(dt_string, "text", inner),
  };
  for (bool view : {true, false}) {
    LoadedStream s(records);
    const struct {
      const char* key;
      bool ok;
      size_t records;
    } cases[] = {
        {"stream", true, 1},      {"buffer", true, 1}, {"longer", false, 0}, {"emptyValue", false, 0},
        {"emptyStream", true, 0}, {"text", false, 0},  {"absent", false, 0},
    };
    // Each case reads into a fresh output, so a record count left by an earlier case cannot leak
    // into the next.
    for (const auto& c : cases) {
      ByteStream out(view);
      EXPECT_EQ(s->GetStream(c.key, out), c.ok) << c.key;
      EXPECT_EQ(out.Records.size(), c.records) << c.key;
    }
    ByteStream out(view);
    ASSERT_TRUE(s->GetStream("stream", out));
    std::string v;
    EXPECT_TRUE(out.GetString("k", v));
    EXPECT_EQ(v, "v");
    // The 9-byte header and the 6-byte key "stream" come before the nested value.
    const char* value = s->GetRecord("stream")->Data + 9 + 6;
    // A one-record stream has 24 bytes of count and two offsets before its first record; a view
    // output points there, a copying output does not.
    EXPECT_EQ(out.Records[0].Data == value + 24, view) << "views share the parent's bytes";
  }
  // Reading a record of a stream into that same stream fails and keeps its record, whereas
  // LoadStream from its own record is allowed in the layout tests.
  LoadedStream self({RecordBytes(dt_stream, "stream", inner)});
  EXPECT_FALSE(self->GetStream("stream", *self));
  EXPECT_EQ(self->Records.size(), 1u);
}

TEST(ByteStreamGetTest, StreamVectors) {
  const std::string a = StreamBytes({RecordBytes(dt_int8, "n", "\x01")});
  const std::string b = StreamBytes({RecordBytes(dt_int8, "n", "\x02"), RecordBytes(dt_int8, "m", "\x03")});
  for (bool view : {true, false}) {
    LoadedStream s({RecordBytes(dt_stream_vector, "v", ItemTableBytes({a, "", b}))}, view);
    std::vector<ByteStream> out;
    // The seeded element has the opposite view flag; after the read every item carries the
    // source's flag instead.
    out.emplace_back(!view);
    ASSERT_TRUE(s->GetStreamVector("v", out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].Records.size(), 1u);
    EXPECT_TRUE(out[1].Records.empty());
    EXPECT_EQ(out[2].Records.size(), 2u);
    for (const ByteStream& item : out) EXPECT_EQ(item.IsView, view);
    signed char n = 0;
    EXPECT_TRUE(out[2].GetInt8("n", n));
    EXPECT_EQ(n, 2);
    // An absent key returns false and leaves the three items from the previous read.
    EXPECT_FALSE(s->GetStreamVector("absent", out));
    EXPECT_EQ(out.size(), 3u);
  }
  // A stream held in the output vector is not destroyed by reading into it.
  std::string bytes = StreamBytes({RecordBytes(dt_stream_vector, "v", ItemTableBytes({a}))});
  // The stream being read lives inside the output vector, so filling that vector would destroy its
  // own source; the read fails and the record stays.
  std::vector<ByteStream> list;
  list.emplace_back(false);
  ASSERT_TRUE(list[0].LoadStream(bytes.data(), bytes.size()));
  EXPECT_FALSE(list[0].GetStreamVector("v", list));
  EXPECT_TRUE(list[0].HasRecord("v"));
}
