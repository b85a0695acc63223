// Tests of the vector record writers and 2-D getters of ByteStream. The
// writers run over every writable storage mode; the stored bytes are checked
// against hand-built values, and a contiguous block must hold the stream.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/vector_bytes.h"

using namespace testsupport;

namespace {

// Fixture whose TEST_P bodies run once per storage mode; s_ is built from the current parameter
// and used through -> as the ByteStream under test, while s_.Bytes() returns its serialised
// stream.
class ByteStreamVectorTest : public ::testing::TestWithParam<StorageMode> {
 protected:
  testsupport::ModeStream s_{GetParam()};
};

// Only sm_records, sm_buffer and sm_file are listed, so each TEST_P body runs three times;
// ModeName gives each instance its readable suffix.
INSTANTIATE_TEST_SUITE_P(Modes, ByteStreamVectorTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

// The values the writer tests store, one per element type.
const std::vector<signed char> kInt8 = {-128, 0, 127};
// 255 is the largest unsigned char, like the bounds -128 and 127 in kInt8, so a sign or width slip
// in the writer changes the stored bytes.
const std::vector<unsigned char> kUInt8 = {255};
const std::vector<short> kInt16 = {-300, 300};
const std::vector<unsigned short> kUInt16 = {65535};
// INT_MIN has only its top bit set, so a swapped byte order or a truncation cannot reproduce it.
const std::vector<int> kInt32 = {INT_MIN, 5};
const std::vector<unsigned int> kUInt32 = {4000000000u};
const std::vector<long> kInt64 = {LONG_MIN, -1};
// ULONG_MAX is all one-bits across eight bytes, so any byte stored short of the full width shows
// up.
const std::vector<unsigned long> kUInt64 = {ULONG_MAX};
const std::vector<float> kFloat = {1.5f, -2};
const std::vector<double> kDouble = {1e-300};
// The empty middle item makes two offsets equal (0, 1, 1, 3), which checks that an empty string
// still takes an offset slot.
const std::vector<std::string> kText = {"a", "", "bc"};

}  // namespace

// Writes one record per 1-D element type into a single stream, then compares the whole serialised
// stream and reads back a few of the records.
TEST_P(ByteStreamVectorTest, EveryVectorWriterStoresItsCodeAndValue) {
  s_->AddInt8Vector("i8", kInt8);
  s_->AddUInt8Vector("u8", kUInt8);
  s_->AddInt16Vector("i16", kInt16);
  s_->AddUInt16Vector("u16", kUInt16);
  s_->AddInt32Vector("i32", kInt32);
  s_->AddUInt32Vector("u32", kUInt32);
  s_->AddInt64Vector("i64", kInt64);
  s_->AddUInt64Vector("u64", kUInt64);
  s_->AddFloatVector("f", kFloat);
  s_->AddDoubleVector("d", kDouble);
  s_->AddStringVector("s", kText);
  // A vector with no elements is still stored; its value is only the 8-byte count 0.
  s_->AddInt32Vector("empty", {});
  EXPECT_EQ(s_.Bytes(), StreamBytes({
                            RecordBytes(dt_int8_vector, "i8", ScalarVectorBytes(kInt8)),
                            RecordBytes(dt_uint8_vector, "u8", ScalarVectorBytes(kUInt8)),
                            RecordBytes(dt_int16_vector, "i16", ScalarVectorBytes(kInt16)),
                            RecordBytes(dt_uint16_vector, "u16", ScalarVectorBytes(kUInt16)),
                            RecordBytes(dt_int32_vector, "i32", ScalarVectorBytes(kInt32)),
                            RecordBytes(dt_uint32_vector, "u32", ScalarVectorBytes(kUInt32)),
                            RecordBytes(dt_int64_vector, "i64", ScalarVectorBytes(kInt64)),
                            RecordBytes(dt_uint64_vector, "u64", ScalarVectorBytes(kUInt64)),
                            RecordBytes(dt_float_vector, "f", ScalarVectorBytes(kFloat)),
                            RecordBytes(dt_double_vector, "d", ScalarVectorBytes(kDouble)),
                            // offsets 0, 1, 1, 3: 16 + 24 + 3 value bytes
                            RecordBytes(dt_string_vector, "s", ItemTableBytes(kText)),
                            RecordBytes(dt_int32_vector, "empty", Fixed64(0)),
                        }));
  // GetRecordValueSize counts value bytes only: a count of 3, four offsets of 8 bytes each (40)
  // and "a" plus "bc" (3), with no type, key or header bytes.
  EXPECT_EQ(s_->GetRecordValueSize("s"), 43u);
  // ints starts non-empty, so the check below shows that the getter replaces the output rather
  // than appending to it.
  std::vector<int> ints = {1};
  EXPECT_TRUE(s_->GetInt32Vector("empty", ints));
  EXPECT_TRUE(ints.empty());
  std::vector<std::string> texts;
  EXPECT_TRUE(s_->GetStringVector("s", texts));
  EXPECT_EQ(texts, kText);
  std::vector<float> floats;
  EXPECT_TRUE(s_->GetFloatVector("f", floats));
  EXPECT_EQ(floats, kFloat);
}

// Same pattern for the 2-D writers: rows may be empty at the start, middle or end, and the whole
// outer vector may be empty.
TEST_P(ByteStreamVectorTest, Every2DWriterStoresItsCodeAndRowsAndItsGetterReadsThem) {
  s_->AddInt8Vector2D("i8", {kInt8, {}});
  s_->AddUInt8Vector2D("u8", {kUInt8});
  s_->AddInt16Vector2D("i16", {kInt16, {}, kInt16});
  s_->AddUInt16Vector2D("u16", {kUInt16});
  s_->AddInt32Vector2D("i32", {kInt32});
  s_->AddUInt32Vector2D("u32", {kUInt32, kUInt32});
  s_->AddInt64Vector2D("i64", {kInt64});
  // Zero rows store only the row count 0, with no row lengths after it.
  s_->AddUInt64Vector2D("u64", {});
  s_->AddFloatVector2D("f", {kFloat});
  // A leading empty row must survive the round trip as a row of length 0, not be dropped.
  s_->AddDoubleVector2D("d", {{}, kDouble});
  s_->AddStringVector2D("s", {kText, {}, {"xyz"}});
  EXPECT_EQ(s_.Bytes(),
            StreamBytes({
                RecordBytes(dt_int8_vector2D, "i8", Rows2DBytes<signed char>({kInt8, {}})),
                RecordBytes(dt_uint8_vector2D, "u8", Rows2DBytes<unsigned char>({kUInt8})),
                RecordBytes(dt_int16_vector2D, "i16", Rows2DBytes<short>({kInt16, {}, kInt16})),
                RecordBytes(dt_uint16_vector2D, "u16", Rows2DBytes<unsigned short>({kUInt16})),
                RecordBytes(dt_int32_vector2D, "i32", Rows2DBytes<int>({kInt32})),
                RecordBytes(dt_uint32_vector2D, "u32", Rows2DBytes<unsigned int>({kUInt32, kUInt32})),
                RecordBytes(dt_int64_vector2D, "i64", Rows2DBytes<long>({kInt64})),
                RecordBytes(dt_uint64_vector2D, "u64", Fixed64(0)),
                RecordBytes(dt_float_vector2D, "f", Rows2DBytes<float>({kFloat})),
                RecordBytes(dt_double_vector2D, "d", Rows2DBytes<double>({{}, kDouble})),
                RecordBytes(dt_string_vector2D, "s", TextRows2DBytes({kText, {}, {"xyz"}})),
            }));

  std::vector<std::vector<signed char>> i8;
  std::vector<std::vector<unsigned char>> u8;
  std::vector<std::vector<short>> i16;
  std::vector<std::vector<unsigned short>> u16;
  std::vector<std::vector<int>> i32;
  std::vector<std::vector<unsigned int>> u32;
  std::vector<std::vector<long>> i64;
  // u64 is pre-filled so that reading the zero-row record must leave it empty, not keep {{1}}.
  std::vector<std::vector<unsigned long>> u64 = {{1}};
  std::vector<std::vector<float>> f;
  std::vector<std::vector<double>> d;
  std::vector<std::vector<std::string>> texts;
  EXPECT_TRUE(s_->GetInt8Vector2D("i8", i8));
  EXPECT_TRUE(s_->GetUInt8Vector2D("u8", u8));
  EXPECT_TRUE(s_->GetInt16Vector2D("i16", i16));
  EXPECT_TRUE(s_->GetUInt16Vector2D("u16", u16));
  EXPECT_TRUE(s_->GetInt32Vector2D("i32", i32));
  EXPECT_TRUE(s_->GetUInt32Vector2D("u32", u32));
  EXPECT_TRUE(s_->GetInt64Vector2D("i64", i64));
  EXPECT_TRUE(s_->GetUInt64Vector2D("u64", u64));
  EXPECT_TRUE(s_->GetFloatVector2D("f", f));
  EXPECT_TRUE(s_->GetDoubleVector2D("d", d));
  EXPECT_TRUE(s_->GetStringVector2D("s", texts));
  EXPECT_EQ(i8, (std::vector<std::vector<signed char>>{kInt8, {}}));
  EXPECT_EQ(u8, (std::vector<std::vector<unsigned char>>{kUInt8}));
  EXPECT_EQ(i16, (std::vector<std::vector<short>>{kInt16, {}, kInt16}));
  EXPECT_EQ(u16, (std::vector<std::vector<unsigned short>>{kUInt16}));
  EXPECT_EQ(i32, (std::vector<std::vector<int>>{kInt32}));
  EXPECT_EQ(u32, (std::vector<std::vector<unsigned int>>{kUInt32, kUInt32}));
  EXPECT_EQ(i64, (std::vector<std::vector<long>>{kInt64}));
  EXPECT_TRUE(u64.empty());
  EXPECT_EQ(f, (std::vector<std::vector<float>>{kFloat}));
  EXPECT_EQ(d, (std::vector<std::vector<double>>{{}, kDouble}));
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{kText, {}, {"xyz"}}));
}

// Reads the stored 2-D records through the ByteStreamBuffer accessors rather than the typed
// getters, checking row sizes and element addresses.
TEST_P(ByteStreamVectorTest, NavigationOverStoredRecords) {
  // Rows of 2, 0 and 3 int16: 8 + 24 + 10 value bytes.
  s_->AddInt16Vector2D("m", {{1, 2}, {}, {3, 4, 5}});
  s_->AddStringVector2D("t", {{"ab", "c"}, {"xyz"}});
  // 8 bytes for the row count, 24 for three row lengths and 10 for the five shorts: 42.
  EXPECT_EQ(s_->GetRecordValueSize("m"), 42u);
  const ByteStreamBuffer* m = s_->GetRecord("m");
  ASSERT_NE(m, nullptr);
  // Row 1 was written empty, so its size is 0.
  EXPECT_EQ(m->GetVectorSize(1), 0u);
  // Row 1 takes no bytes, so row 2 starts right after row 0's two shorts, 4 bytes on.
  EXPECT_EQ(m->GetVectorElem(2), m->GetVectorElem(0) + 4);
  // Element 2 of row 2 is the value 5, read as its two raw bytes.
  EXPECT_EQ(ScalarBytes<short>(5), std::string(m->GetVectorElem(2, 2), 2));
  // Only rows 0 to 2 exist, so row 3 yields null.
  EXPECT_EQ(m->GetVectorElem(3), nullptr);
  // Row 0 has two elements, so index 2 is past its end and yields null.
  EXPECT_EQ(m->GetVectorElem(0, 2), nullptr);

  const ByteStreamBuffer* t = s_->GetRecord("t");
  ASSERT_NE(t, nullptr);
  // Row lengths 2 and 1, four offsets.
  EXPECT_EQ(std::string(t->Value(), 56),
            Fixed64(2) + Fixed64(2) + Fixed64(1) + Fixed64(0) + Fixed64(2) + Fixed64(3) + Fixed64(6));
  // Row 1, item 0 runs from offset 3 to offset 6, so its size is 3.
  EXPECT_EQ(t->GetVectorSize(1, 0), 3u);
  EXPECT_EQ(std::string(t->GetVectorElem(1, 0), 3), "xyz");
  // The count is of items across all rows (2 + 1), not of rows.
  EXPECT_EQ(t->GetVectorElemCount(), 3u);
  // The result is discarded; the call only runs ModeStream::Bytes's own checks on the stored
  // stream.
  s_.Bytes();
}

// Same-key rewrites that change size or type must keep the records in their order and never add a
// second record for the key.
TEST_P(ByteStreamVectorTest, RewritingAVectorResizesItsRecordAndKeepsTheOthers) {
  s_->AddInt32Vector("a", {1});
  s_->AddString("b", "x");
  // The record for "a" grows from 4 to 12 value bytes and stays in front of "b".
  s_->AddInt32Vector("a", {1, 2, 3});
  EXPECT_EQ(s_.Bytes(), StreamBytes({RecordBytes(dt_int32_vector, "a", ScalarVectorBytes<int>({1, 2, 3})),
                                     RecordBytes(dt_string, "b", "x")}));
  s_->AddStringVector2D("a", {{"p"}});  // another code and size under the same key
  // "b" changes from a string to a double vector under the same key.
  s_->AddDoubleVector("b", {0.5});
  EXPECT_EQ(s_.Bytes(), StreamBytes({RecordBytes(dt_string_vector2D, "a", TextRows2DBytes({{"p"}})),
                                     RecordBytes(dt_double_vector, "b", ScalarVectorBytes<double>({0.5}))}));
  // Both rewrites reused their keys, so there are still exactly two records.
  EXPECT_EQ(s_->Records.size(), 2u);
}

// Buffer vectors take a pointer and a size per item; their value uses the same count, offset and
// bytes layout as string vectors.
TEST_P(ByteStreamVectorTest, AddBufferVector) {
  char first[] = "ab";
  char third[] = "xyz";
  // The null pointer is paired with size 0 below, so no bytes are read through it and it is stored
  // as an empty item.
  std::vector<void*> ptrs = {first, nullptr, third};
  s_->AddBufferVector("b", ptrs, {2, 0, 3});
  // Zero items still make a record.
  s_->AddBufferVector("none", {}, {});
  const std::string stored = s_.Bytes();
  EXPECT_EQ(stored, StreamBytes({RecordBytes(dt_buffer_vector, "b", ItemTableBytes({"ab", "", "xyz"})),
                                 RecordBytes(dt_buffer_vector, "none", ItemTableBytes({}))}));

  // Refused: 3 pointers and 2 sizes; bytes missing behind a null pointer.
  s_->AddBufferVector("b", ptrs, {2, 0});
  // "c" was never stored, and this refusal must not create it.
  s_->AddBufferVector("c", ptrs, {2, 0});
  // A null pointer with a non-zero size has no bytes to copy, so it is refused.
  s_->AddBufferVector("c", {nullptr}, {4});
  // All three refused calls left the stream as it was, including the old value of "b".
  EXPECT_EQ(s_.Bytes(), stored);

  // Item i lies at value + 8 + 8(C + 1) + O[i].
  std::vector<void*> got;
  // The sizes come back as written, and the pointers point into the record's own value.
  std::vector<unsigned long> sizes;
  EXPECT_TRUE(s_->GetBufferVector("b", got, sizes));
  const char* value = s_->GetRecord("b")->Value();
  EXPECT_EQ(sizes, (std::vector<unsigned long>{2, 0, 3}));
  // With C = 3 the items start at 8 + 32 = 40; the offsets are 0, 2 and 2, so items 0 and 2 lie at
  // 40 and 42. The empty item comes back as null, not as a pointer.
  EXPECT_EQ(got, (std::vector<void*>{const_cast<char*>(value) + 40, nullptr, const_cast<char*>(value) + 42}));
}

// A stream loaded with true over a caller's buffer must refuse all six vector writers, for old and
// new keys alike.
TEST(ByteStreamVectorViewTest, ViewStreamsRefuseEveryVectorWriter) {
  std::string bytes = StreamBytes({RecordBytes(dt_int32_vector, "v", ScalarVectorBytes<int>({1}))});
  const std::string original = bytes;
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  char byte = 'x';
  s.AddInt32Vector("v", {2});
  s.AddInt32Vector("new", {2});
  s.AddStringVector("v", {"a"});
  s.AddDoubleVector2D("v", {{1}});
  s.AddStringVector2D("new", {{"a"}});
  s.AddBufferVector("v", {&byte}, {1});
  // The view was loaded over bytes, so any write into its records would change it; equality shows
  // that none took place.
  EXPECT_EQ(bytes, original);
  // No writer appended a record for "new".
  EXPECT_EQ(s.Records.size(), 1u);
}

// Each 2-D getter must accept only records of its own type code and refuse the other ten 2-D
// codes, a 1-D code and a missing key.
TEST(ByteStreamVector2DGetterTest, GettersMatchTheirCodeExactly) {
  ByteStream s(false);
  // Each key is the number listed for its writer's getter in the table below, so a getter should
  // succeed only on the key that equals its number.
  s.AddInt8Vector2D("35", {{1}});
  s.AddUInt8Vector2D("36", {{1}});
  s.AddInt16Vector2D("37", {{1}});
  s.AddUInt16Vector2D("38", {{1}});
  s.AddInt32Vector2D("39", {{1}});
  s.AddUInt32Vector2D("40", {{1}});
  s.AddInt64Vector2D("41", {{1}});
  s.AddUInt64Vector2D("42", {{1}});
  s.AddFloatVector2D("43", {{1}});
  s.AddDoubleVector2D("44", {{1}});
  s.AddStringVector2D("45", {{"1"}});
  s.AddInt32Vector("22", {1});  // the 1-D code is not a 2-D one

  // Each getter, reading into a non-empty output; true when it read the key.
  using Getter = std::function<bool(const ByteStream&, const std::string&)>;
  // The output is captured by value in a mutable lambda, so it stays in the Getter between calls.
  // Each refusal is checked against whatever the output holds just before that call.
  const auto with = [](auto member, auto out) {
    return Getter([member, out](const ByteStream& stream, const std::string& key) mutable {
      const auto before = out;
      const bool ok = (stream.*member)(key, out);
      if (!ok) {
        EXPECT_EQ(out, before) << key;  // refused: output unchanged
      }
      return ok;
    });
  };
  // Pairs each getter with the key number it should accept.
  const struct {
    uint8_t code;
    Getter get;
  } getters[] = {
      {35, with(&ByteStream::GetInt8Vector2D, std::vector<std::vector<signed char>>{{9}})},
      {36, with(&ByteStream::GetUInt8Vector2D, std::vector<std::vector<unsigned char>>{{9}})},
      {37, with(&ByteStream::GetInt16Vector2D, std::vector<std::vector<short>>{{9}})},
      {38, with(&ByteStream::GetUInt16Vector2D, std::vector<std::vector<unsigned short>>{{9}})},
      {39, with(&ByteStream::GetInt32Vector2D, std::vector<std::vector<int>>{{9}})},
      {40, with(&ByteStream::GetUInt32Vector2D, std::vector<std::vector<unsigned int>>{{9}})},
      {41, with(&ByteStream::GetInt64Vector2D, std::vector<std::vector<long>>{{9}})},
      {42, with(&ByteStream::GetUInt64Vector2D, std::vector<std::vector<unsigned long>>{{9}})},
      {43, with(&ByteStream::GetFloatVector2D, std::vector<std::vector<float>>{{9}})},
      {44, with(&ByteStream::GetDoubleVector2D, std::vector<std::vector<double>>{{9}})},
      {45, with(&ByteStream::GetStringVector2D, std::vector<std::vector<std::string>>{{"9"}})},
  };
  for (const auto& g : getters) {
    // Walks every 2-D key; only the getter's own key may return true.
    for (int code = 35; code <= 45; ++code) {
      EXPECT_EQ(g.get(s, std::to_string(code)), code == g.code) << int(g.code) << " on " << code;
    }
    EXPECT_FALSE(g.get(s, "22"));
    EXPECT_FALSE(g.get(s, "absent"));
  }
}

TEST(ByteStreamVector2DGetterTest, MalformedValueEmptiesTheOutput) {
  // One row of length 2 needs 16 bytes of doubles, but only the 5 bytes of "short" follow.
  std::string bytes = StreamBytes({RecordBytes(dt_double_vector2D, "d", Fixed64(1) + Fixed64(2) + "short")});
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  std::vector<std::vector<double>> out = {{1}};
  EXPECT_FALSE(s.GetDoubleVector2D("d", out));
  // Unlike a refusal by type code, which leaves the output as it was, a malformed value clears it.
  EXPECT_TRUE(out.empty());
}
