// Tests of the vector values of a record block: the encoders against
// hand-built bytes, the 2-D decoder, and in-place navigation, including
// values whose counts, row lengths or offsets claim more than they hold.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bytestream/byte_stream_buffer.h"
#include "testing/owned_record.h"
#include "testing/stream_bytes.h"
#include "testing/vector_bytes.h"

using namespace testsupport;

namespace {

// Copies the value bytes after the key so they can be compared with expected byte strings.
std::string ValueOf(const ByteStreamBuffer& b) {
  return std::string(b.Value(), b.ValueSize());
}

template <typename T>
std::string Encoded(const std::vector<T>& values) {
  ByteStreamBuffer b("k", dt_none, 5);  // the old value is replaced whatever its size
  EXPECT_TRUE(b.SetVectorValue(values));
  // Key "k" makes the header 9 + 1 bytes, so the block is exactly that header plus the new value.
  EXPECT_EQ(b.Size, 10 + b.ValueSize());
  return ValueOf(b);
}

template <typename T>
std::string Encoded2D(const std::vector<std::vector<T>>& rows) {
  // Besides comparing bytes, every 2-D case is decoded back and must equal the input rows.
  ByteStreamBuffer b("k", dt_none, 0);
  EXPECT_TRUE(b.SetVector2DValue(rows));
  std::vector<std::vector<T>> back;
  EXPECT_TRUE(b.GetVector2DValue(back));
  EXPECT_EQ(back, rows);
  return ValueOf(b);
}

}  // namespace

TEST(RecordVectorTest, SetVectorValueWritesCountThenElements) {
  EXPECT_EQ(Encoded<signed char>({-1, 2}), ScalarVectorBytes<signed char>({-1, 2}));
  // An empty vector is just its 8-byte count of 0.
  EXPECT_EQ(Encoded<unsigned char>({}), Fixed64(0));
  EXPECT_EQ(Encoded<short>({-300}), ScalarVectorBytes<short>({-300}));
  EXPECT_EQ(Encoded<unsigned short>({1, 65535}), ScalarVectorBytes<unsigned short>({1, 65535}));
  // ScalarVectorBytes builds the expected count-then-elements bytes without going through the
  // encoder.
  EXPECT_EQ(Encoded<int>({INT_MIN, 0, 5}), ScalarVectorBytes<int>({INT_MIN, 0, 5}));
  EXPECT_EQ(Encoded<unsigned int>({4000000000u}), ScalarVectorBytes<unsigned int>({4000000000u}));
  EXPECT_EQ(Encoded<long>({LONG_MIN}), ScalarVectorBytes<long>({LONG_MIN}));
  EXPECT_EQ(Encoded<unsigned long>({ULONG_MAX, 1}), ScalarVectorBytes<unsigned long>({ULONG_MAX, 1}));
  EXPECT_EQ(Encoded<float>({1.5f, -0.0f}), ScalarVectorBytes<float>({1.5f, -0.0f}));
  EXPECT_EQ(Encoded<double>({1e300}), ScalarVectorBytes<double>({1e300}));
  // Texts of lengths 1, 0 and 2: offsets 0, 1, 1, 3, value 16 + 24 + 3 bytes.
  const std::string texts = Encoded<std::string>({"a", "", "bc"});
  EXPECT_EQ(texts, Fixed64(3) + Fixed64(0) + Fixed64(1) + Fixed64(1) + Fixed64(3) + "abc");
  EXPECT_EQ(texts.size(), 43u);
  // With no texts, O[0] = 0 is still stored after the count of 0, giving 16 bytes.
  EXPECT_EQ(Encoded<std::string>({}), Fixed64(0) + Fixed64(0));
}

TEST(RecordVectorTest, SetVector2DValueWritesRowsAndRoundTrips) {
  // Rows of 2, 0 and 3 int16: 8 + 24 + 10 bytes.
  const std::vector<std::vector<short>> shorts = {{1, -2}, {}, {3, 4, 5}};
  EXPECT_EQ(Encoded2D(shorts), Rows2DBytes(shorts));
  // 42 = 8 for the row count, plus 3 * 8 for the row lengths, plus 5 * 2 for the elements.
  EXPECT_EQ(Encoded2D(shorts).size(), 42u);
  EXPECT_EQ(Encoded2D<double>({{0.5}, {-1, 2}}), Rows2DBytes<double>({{0.5}, {-1, 2}}));
  EXPECT_EQ(Encoded2D<unsigned char>({}), Fixed64(0));
  // Two empty rows store the count and two zero lengths, and no element bytes.
  EXPECT_EQ(Encoded2D<long>({{}, {}}), Fixed64(2) + Fixed64(0) + Fixed64(0));
  // Texts: row lengths, offsets over all texts in row order, the texts.
  const std::vector<std::vector<std::string>> texts = {{"ab", ""}, {"xyz"}, {}};
  // Row count 3 and lengths 2, 1, 0 are followed by offsets 0, 2, 2, 5 over the three texts "ab",
  // "" and "xyz". No text count is stored; it is the sum of the row lengths.
  EXPECT_EQ(Encoded2D(texts), Fixed64(3) + Fixed64(2) + Fixed64(1) + Fixed64(0) + Fixed64(0) + Fixed64(2) +
                                  Fixed64(2) + Fixed64(5) + "abxyz");
  EXPECT_EQ(Encoded2D(texts), TextRows2DBytes(texts));
  // An empty text table still carries its O[0] = 0.
  EXPECT_EQ(Encoded2D<std::string>({}), Fixed64(0) + Fixed64(0));
}

TEST(RecordVectorTest, SettersOnViewsAndMalformedRecords) {
  std::string mem = RecordBytes(dt_int32_vector, "k", ScalarVectorBytes<int>({0, 0}));
  ByteStreamBuffer view(false);
  // The view aliases mem, so writes through the view appear in mem directly.
  view.SetView(mem.data(), mem.size());
  // A view takes a value of its own size, in place, and refuses any other.
  EXPECT_TRUE(view.SetVectorValue<int>({7, 8}));
  EXPECT_EQ(mem, RecordBytes(dt_int32_vector, "k", ScalarVectorBytes<int>({7, 8})));
  // One element needs 12 bytes and one row of two needs 24. Neither matches the view's 16, so both
  // are refused and mem stays as it was.
  EXPECT_FALSE(view.SetVectorValue<int>({7}));
  EXPECT_FALSE(view.SetVector2DValue<int>({{7, 8}}));
  EXPECT_EQ(mem, RecordBytes(dt_int32_vector, "k", ScalarVectorBytes<int>({7, 8})));
  EXPECT_EQ(view.Data, mem.data());

  // dt_last is above the highest valid code, so the header check fails before any resize. The
  // empty buffer has no block at all.
  ByteStreamBuffer badType = OwnedRecord(dt_last, "");
  ByteStreamBuffer empty(false);
  EXPECT_FALSE(badType.SetVectorValue<int>({1}));
  EXPECT_FALSE(empty.SetVectorValue<std::string>({"a"}));
  EXPECT_FALSE(empty.SetVector2DValue<int>({{1}}));
  // Refused setters leave the block's size and pointer untouched.
  EXPECT_EQ(badType.Size, 10u);
  EXPECT_EQ(empty.Data, nullptr);

  // The type code is the record's own: setters do not change it.
  ByteStreamBuffer other = OwnedRecord(dt_string, "old");
  // A text record accepts a short vector: the setters check only that the record is well-formed,
  // not that its code matches the element type.
  EXPECT_TRUE(other.SetVectorValue<short>({1}));
  EXPECT_EQ(other.Type(), dt_string);
}

TEST(RecordVectorTest, GetVector2DValueRefusesValuesThatDoNotDescribeThemselves) {
  const std::string rows = Fixed64(2) + Fixed64(1) + Fixed64(2);  // R = 2, L = 1, 2
  const std::string texts = Fixed64(1) + Fixed64(2);              // R = 1, L = 2
  // The scalar cases fail as follows. 7 bytes cannot hold R. R = 3 comes with only two lengths.
  // 2^61 rows times 8 wraps to 0, and two lengths of 2^63 sum to 2^64, which also wraps to 0.
  // Three ints are expected but two are given. There is one trailing byte. 2^62 ints times 4 wraps
  // to 0. Each of these would pass a check done with wrapping arithmetic.
  const struct {
    const char* name;
    std::string value;
    bool text;
  } cases[] = {
      {"shorter than the row count", "1234567", false},
      {"rows past the value", Fixed64(3) + Fixed64(1) + Fixed64(1), false},
      {"row count that overflows", Fixed64(1ull << 61) + Fixed64(0), false},
      {"row lengths whose sum overflows", Fixed64(2) + Fixed64(1ull << 63) + Fixed64(1ull << 63), false},
      {"one element short", rows + ScalarBytes<int>(1) + ScalarBytes<int>(2), false},
      {"one byte too many", rows + ScalarVectorBytes<int>({1, 2, 3}).substr(8) + "x", false},
      {"elements past the value", Fixed64(1) + Fixed64(1ull << 62) + ScalarBytes<int>(1), false},
      {"offsets past the value", texts + Fixed64(0) + Fixed64(1), true},
      {"first offset not 0", texts + Fixed64(1) + Fixed64(1) + Fixed64(2) + "ab", true},
      {"offsets decreasing", texts + Fixed64(0) + Fixed64(2) + Fixed64(1) + "ab", true},
      {"last offset short of the end", texts + Fixed64(0) + Fixed64(1) + Fixed64(1) + "ab", true},
      {"text past the end", texts + Fixed64(0) + Fixed64(1) + Fixed64(3) + "ab", true},
  };
  // The text cases have R = 1 and L = 2, so they need O[0] to O[2] and exactly O[2] data bytes.
  // They fail with only 16 bytes of offsets, with a first offset of 1, with offsets 2 then 1, with
  // an end offset 1 short of "ab", and with an end offset of 3 past it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) {
      ByteStreamBuffer b = OwnedRecord(dt_string_vector2D, c.value);
      // out starts non-empty, so the check shows that a failure clears it rather than leaving it.
      std::vector<std::vector<std::string>> out = {{"keep"}};
      EXPECT_FALSE(b.GetVector2DValue(out));
      EXPECT_TRUE(out.empty());
    } else {
      ByteStreamBuffer b = OwnedRecord(dt_int32_vector2D, c.value);
      std::vector<std::vector<int>> out = {{1}};
      EXPECT_FALSE(b.GetVector2DValue(out));
      EXPECT_TRUE(out.empty());
    }
  }
  // The value is valid 2-D bytes; only the out-of-range type code makes the record fail.
  ByteStreamBuffer notWellFormed = OwnedRecord(dt_last, Rows2DBytes<int>({{1}}));
  std::vector<std::vector<int>> out = {{1}};
  EXPECT_FALSE(notWellFormed.GetVector2DValue(out));
  EXPECT_TRUE(out.empty());
}

TEST(RecordVectorTest, GetVector2DValueReplacesTheRowsOfOut) {
  ByteStreamBuffer b = OwnedRecord(dt_int32_vector2D, Rows2DBytes<int>({{1, 2}, {}}));
  // These four rows of 9s, more than the result has, must be replaced rather than merged.
  std::vector<std::vector<int>> out = {{9}, {9, 9, 9}, {9}, {9}};
  EXPECT_TRUE(b.GetVector2DValue(out));
  EXPECT_EQ(out, (std::vector<std::vector<int>>{{1, 2}, {}}));
  // A row count of 0 on its own is a valid empty value and leaves out empty.
  ByteStreamBuffer none = OwnedRecord(dt_int32_vector2D, Fixed64(0));
  EXPECT_TRUE(none.GetVector2DValue(out));
  EXPECT_TRUE(out.empty());
}

namespace {

// One element query: (row, col) and the expected size and byte offset from
// the value start (-1: null).
struct ElemQuery {
  unsigned long row;
  unsigned long col;
  unsigned long size;
  // Signed so that -1 can mark an expected null pointer.
  long offset;
};

struct NavCase {
  const char* name;
  uint8_t type;
  std::string value;
  unsigned long count;      // GetVectorSize()
  unsigned long elemCount;  // GetVectorElemCount()
  // GetVectorSize(i) and GetVectorElem(i) for i = 0, 1, ...
  std::vector<unsigned long> itemSizes;
  // Byte offsets from the value start, with -1 for null, paired index for index with itemSizes.
  std::vector<long> itemOffsets;
  std::vector<ElemQuery> elems;
};

// Offsets are measured from Value(), so the key length of the built record never enters the
// expected numbers.
void CheckNavigation(const NavCase& c) {
  SCOPED_TRACE(c.name);
  ByteStreamBuffer b = OwnedRecord(c.type, c.value);
  const char* value = b.Value();
  EXPECT_EQ(b.GetVectorSize(), c.count);
  EXPECT_EQ(b.GetVectorElemCount(), c.elemCount);
  // ASSERT stops this case if the two tables differ in length, so the loop never indexes past
  // itemOffsets.
  ASSERT_EQ(c.itemSizes.size(), c.itemOffsets.size());
  for (size_t i = 0; i < c.itemSizes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.GetVectorSize(i), c.itemSizes[i]);
    const char* item = b.GetVectorElem(i);
    EXPECT_EQ(item == nullptr ? -1 : item - value, c.itemOffsets[i]);
  }
  for (const ElemQuery& q : c.elems) {
    SCOPED_TRACE(testing::Message() << "(" << q.row << ", " << q.col << ")");
    EXPECT_EQ(b.GetVectorSize(q.row, q.col), q.size);
    const char* elem = b.GetVectorElem(q.row, q.col);
    EXPECT_EQ(elem == nullptr ? -1 : elem - value, q.offset);
  }
}

}  // namespace

TEST(RecordVectorTest, NavigationOverWellFormedValues) {
  // Scalar vectors start 8 bytes in, after the count, and an index equal to the count gives 0 and
  // null. The text vector's data starts at 16 + 3 * 8 = 40. The int16 2-D elements start after 8 +
  // 3 * 8 = 32 bytes, so (2, 2) is at 32 + 2 * 2 + 2 * 2 = 40. The text 2-D data starts at 8 + 2 *
  // 8 + 4 * 8 = 56. Row sizes are the row lengths, and elemCount is their sum.
  const NavCase cases[] = {
      {"int32 vector",
       dt_int32_vector,
       ScalarVectorBytes<int>({7, 8, 9}),
       3,
       3,
       // index equal to the count: 0 and null
       {4, 4, 4, 0},
       {8, 12, 16, -1},
       {{0, 0, 0, -1}}},
      {"double vector, empty", dt_double_vector, Fixed64(0), 0, 0, {0}, {-1}, {}},
      // Texts of lengths 1, 0, 2 after 16 + 24 bytes of count and offsets.
      {"text vector",
       dt_string_vector,
       ItemTableBytes({"a", "", "bc"}),
       3,
       3,
       {1, 0, 2, 0},
       {40, 41, 41, -1},
       {}},
      // Rows of 2, 0 and 3 int16: row 2 starts 4 bytes after row 0.
      {"int16 2-D",
       dt_int16_vector2D,
       Rows2DBytes<short>({{1, 2}, {}, {3, 4, 5}}),
       3,
       5,
       {2, 0, 3, 0},
       {32, 36, 36, -1},
       {{0, 0, 2, 32}, {0, 1, 2, 34}, {0, 2, 0, -1}, {1, 0, 0, -1}, {2, 2, 2, 40}, {3, 0, 0, -1}}},
      // Rows of 2 and 1 texts: "ab", "" then "xyz", after 8 + 16 + 32 bytes.
      {"text 2-D",
       dt_string_vector2D,
       TextRows2DBytes({{"ab", ""}, {"xyz"}}),
       2,
       3,
       {2, 1, 0},
       {56, 58, -1},
       {{0, 0, 2, 56}, {0, 1, 0, 58}, {1, 0, 3, 58}, {1, 1, 0, -1}, {2, 0, 0, -1}}},
      // Item tables of streams and blocks: a count, but no item sizes.
      {"stream vector",
       dt_stream_vector,
       ItemTableBytes({"0123456789abcdef", ""}),
       2,
       2,
       {0, 0},
       {-1, -1},
       {}},
      {"buffer vector", dt_buffer_vector, ItemTableBytes({"xy"}), 1, 1, {0}, {-1}, {{0, 0, 0, -1}}},
      // Declared-only codes: counts and row lengths, no elements.
      {"vec2 vector", dt_vec2_vector, Fixed64(5), 5, 5, {0}, {-1}, {}},
      {"mat2 2-D",
       dt_mat2_vector2D,
       Fixed64(2) + Fixed64(1) + Fixed64(2),
       2,
       3,
       {1, 2, 0},
       {-1, -1, -1},
       {{0, 0, 0, -1}}},
      // Not a vector code.
      {"int64 scalar", dt_int64, ScalarBytes<long>(3), 0, 0, {0}, {-1}, {{0, 0, 0, -1}}},
      {"buffer", dt_buffer, Fixed64(4) + "abcd", 0, 0, {0}, {-1}, {}},
  };
  for (const NavCase& c : cases) CheckNavigation(c);
}

// Counts and row lengths that claim more than the value holds make the value
// read as empty; an offset outside it hides only the items it bounds.
TEST(RecordVectorTest, NavigationNeverReachesPastTheValue) {
  // Navigation does not reject the whole value for one bad text offset. With offsets 0, 2, 1, 3,
  // only the backwards text 1 reads as 0 and null, while texts 0 and 2 sit at 40 and 41. In a 2-D
  // text value, a row pointer is checked by its start offset alone. So row 0 at 40 is returned
  // even though its only text runs past the 3 data bytes.
  const NavCase cases[] = {
      {"value shorter than a count", dt_int32_vector, "1234567", 0, 0, {0}, {-1}, {}},
      {"count past the elements",
       dt_int32_vector,
       Fixed64(3) + ScalarBytes<int>(1) + ScalarBytes<int>(2),
       0,
       0,
       {0},
       {-1},
       {}},
      {"count whose size overflows",
       dt_int64_vector,
       Fixed64(1ull << 61) + ScalarBytes<long>(1),
       0,
       0,
       {0},
       {-1},
       {}},
      {"text count past the offsets",
       dt_string_vector,
       Fixed64(4) + Fixed64(0) + Fixed64(1) + "a",
       0,
       0,
       {0},
       {-1},
       {}},
      {"stream count past the offsets", dt_stream_vector, Fixed64(2) + Fixed64(0), 0, 0, {0}, {-1}, {}},
      // Offsets 0, 2, 1, 3 over "abc": text 1 runs backwards, texts 0 and 2 are fine.
      {"one bad text offset",
       dt_string_vector,
       Fixed64(3) + Fixed64(0) + Fixed64(2) + Fixed64(1) + Fixed64(3) + "abc",
       3,
       3,
       {2, 0, 2},
       {40, -1, 41},
       {}},
      {"text past the data",
       dt_string_vector,
       Fixed64(1) + Fixed64(0) + Fixed64(4) + "abc",
       1,
       1,
       {0},
       {-1},
       {}},
      {"rows past the value", dt_int16_vector2D, Fixed64(2) + Fixed64(0), 0, 0, {0}, {-1}, {{0, 0, 0, -1}}},
      {"row lengths past the elements",
       dt_int16_vector2D,
       Fixed64(2) + Fixed64(1) + Fixed64(5) + "aabbcc",
       0,
       0,
       {0, 0},
       {-1, -1},
       {{1, 0, 0, -1}}},
      {"row lengths whose sum overflows",
       dt_uint8_vector2D,
       Fixed64(2) + Fixed64(~0ull) + Fixed64(2) + "ab",
       0,
       0,
       {0},
       {-1},
       {{1, 0, 0, -1}}},
      {"element bytes that overflow",
       dt_double_vector2D,
       Fixed64(1) + Fixed64(1ull << 61),
       0,
       0,
       {0},
       {-1},
       {{0, 0, 0, -1}}},
      {"text offsets past the value",
       dt_string_vector2D,
       Fixed64(1) + Fixed64(3) + Fixed64(0) + Fixed64(1),
       0,
       0,
       {0},
       {-1},
       {{0, 0, 0, -1}}},
      // Offsets 0, 1, 9, 3 over "abc": the offset past the data hides the two
      // texts it bounds; text 0 stays reachable.
      {"one bad 2-D text",
       dt_string_vector2D,
       Fixed64(2) + Fixed64(2) + Fixed64(1) + Fixed64(0) + Fixed64(1) + Fixed64(9) + Fixed64(3) + "abc",
       2,
       3,
       {2, 1},
       {56, -1},
       {{0, 0, 1, 56}, {0, 1, 0, -1}, {1, 0, 0, -1}}},
      {"2-D row start past the data",
       dt_string_vector2D,
       Fixed64(2) + Fixed64(1) + Fixed64(0) + Fixed64(0) + Fixed64(7) + "abc",
       2,
       1,
       {1, 0},
       {40, -1},
       {{0, 0, 0, -1}}},
  };
  for (const NavCase& c : cases) CheckNavigation(c);

  // A buffer with no block answers every query with 0 or null.
  ByteStreamBuffer empty(false);
  EXPECT_EQ(empty.GetVectorSize(), 0u);
  EXPECT_EQ(empty.GetVectorElemCount(), 0u);
  EXPECT_EQ(empty.GetVectorElem(0), nullptr);
  EXPECT_EQ(empty.GetVectorElem(0, 0), nullptr);
}
