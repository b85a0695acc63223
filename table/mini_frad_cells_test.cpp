/*
 * Tests MiniFrad's cell readers on a fixture table of four rows and nine columns that covers every
 * storage class plus two classless columns. Each table is written to a ByteStream by TableBuilder
 * and loaded back, then checked case by case. The cases cover text rendering one cell at a time
 * and into vectors, number conversion with and without spreadsheet serials, raw byte copies, null
 * tests, cell addresses and row-range sizes. A second fixture rewrites a text column's offsets and
 * lengths so that they point outside a four-byte cMint, and expects every reader to refuse or flag
 * those cells.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace {

using testsupport::TableBuilder;

// Null values as the table stores them. The float and double nulls are bit patterns, so they are
// rebuilt with bit_cast.
constexpr int32_t kIntNull = _null_value_int;
constexpr int64_t kBigNull = _null_value_bigint;
const float kFloatNull = std::bit_cast<float>(_null_value_float);
const double kDoubleNull = std::bit_cast<double>(_null_value_bigfloat);
// A NaN whose bits differ from the float null, so it must render as a value.
const float kQuietNaN = std::bit_cast<float>(0x7FC00000u);

// Column indexes of the fixture.
enum Col : long { kInt, kBig, kFloat, kDouble, kText, kWhen, kDrop, kNull, kNote, kCols };

// Four rows over every storage class. Row 3 holds the nulls.
class CellsTest : public ::testing::Test {
 protected:
  // Row 3 of every column except note holds that column's null, while the note column holds only
  // texts. The two classless columns have no cells. Load must succeed or the test stops.
  void SetUp() override {
    TableBuilder b(4);
    b.Int32("int", {7, -2147483647, 0, kIntNull})
        .Int64("big", {-5, INT64_MAX, 0, kBigNull})
        .Float("float", {0.1f, 2.5f, 1234567.0f, kFloatNull})
        .Double("double", {0.3, 1234.56999999, 0.00001, kDoubleNull})
        .Text("text", {"A", "", "a\"b", TableBuilder::NullText()})
        .DateTime("when", {1706702400000000000, 0, -1, kBigNull}, "yyyy-mm-dd HH:mm:ss")
        .Classless("drop", 0)
        .Classless("null", 1)
        .Text("note", {"x", "yz", "", "w"}, 19);
    b.AddRecords(stream_);
    ASSERT_TRUE(table_.Load(&stream_, true));
  }
  ByteStream stream_{false};
  MiniFrad table_;
};

// Row 4 and row -1 are outside the table, so ToString fails and leaves an empty string. Integers
// print exactly, and floats and doubles print with six significant digits, e.g. 1234567.0f as
// 1.23457e+06. A value of -1 ns renders as the second before the epoch.
TEST_F(CellsTest, ToStringRendersEveryClass) {
  struct Case {
    long col, row;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {kInt, 0, true, "7"},
      {kInt, 1, true, "-2147483647"},
      {kInt, 3, true, "NULL"},
      {kBig, 0, true, "-5"},
      {kBig, 1, true, "9223372036854775807"},
      {kBig, 3, true, "NULL"},
      {kFloat, 0, true, "0.1"},
      {kFloat, 1, true, "2.5"},
      {kFloat, 2, true, "1.23457e+06"},
      {kFloat, 3, true, "NULL"},
      {kDouble, 0, true, "0.3"},
      {kDouble, 1, true, "1234.57"},
      {kDouble, 2, true, "1e-05"},
      {kDouble, 3, true, "NULL"},
      {kText, 0, true, "A"},
      {kText, 1, true, ""},
      {kText, 2, true, "a\"b"},  // no escaping here
      {kText, 3, true, "NULL"},
      {kWhen, 0, true, "2024-01-31 12:00:00"},
      {kWhen, 1, true, "1970-01-01 00:00:00"},
      {kWhen, 2, true, "1969-12-31 23:59:59"},
      {kWhen, 3, true, "NULL"},
      {kDrop, 0, false, "NULL"},
      {kNull, 2, false, "NULL"},
      {kNote, 1, true, "yz"},
      {kInt, 4, false, ""},
      {kInt, -1, false, ""},
      {kText, 4, false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "old";
    EXPECT_EQ(table_.ToString(c.col, c.row, out), c.ok) << c.col << "," << c.row;
    EXPECT_EQ(out, c.text) << c.col << "," << c.row;
  }
  // A column outside the table leaves the text alone.
  for (long col : {-1L, static_cast<long>(kCols)}) {
    std::string out = "old";
    EXPECT_FALSE(table_.ToString(col, 0, out));
    EXPECT_EQ(out, "old");
  }
}

// A quiet NaN in a float column is not the null pattern, so it prints as nan. -9.9999999999 rounds
// to -10 at six significant digits.
TEST_F(CellsTest, OtherNaNsAreValuesNotNulls) {
  ByteStream stream(false);
  TableBuilder(1).Float("f", {kQuietNaN}).Double("d", {-9.9999999999}).AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  std::string out;
  ASSERT_TRUE(table.ToString(0, 0, out));
  EXPECT_EQ(out, "nan");
  EXPECT_FALSE(table.ValueIsNull(0, 0));
  ASSERT_TRUE(table.ToString(1, 0, out));
  EXPECT_EQ(out, "-10");
}

// The second call renders only two rows, so the third string keeps the 1e-05 from the first call.
// With count 0, all four rows are rendered into a five-string vector, and the fifth string keeps
// its text.
TEST_F(CellsTest, ToStringVectorRendersListedRowsIntoExistingStrings) {
  std::vector<std::string> out(3, "old");
  unsigned int rows[] = {3, 0, 2};
  ASSERT_TRUE(table_.ToStringVector(out, kDouble, 3, rows));
  EXPECT_EQ(out, (std::vector<std::string>{"NULL", "0.3", "1e-05"}));
  ASSERT_TRUE(table_.ToStringVector(out, kText, 2, rows));
  EXPECT_EQ(out, (std::vector<std::string>{"NULL", "A", "1e-05"}));  // third string untouched

  std::vector<std::string> all(5, "old");
  ASSERT_TRUE(table_.ToStringVector(all, kWhen, 0, nullptr));
  EXPECT_EQ(all[0], "2024-01-31 12:00:00");
  EXPECT_EQ(all[3], "NULL");
  EXPECT_EQ(all[4], "old");
  EXPECT_EQ(all.size(), 5u);  // never resized
}

// Each refusal happens before any write, so the strings keep their old text; only the classless
// column clears the vector.
TEST_F(CellsTest, ToStringVectorRefusesWhatItCannotWrite) {
  unsigned int rows[] = {0, 4};
  std::vector<std::string> out(2, "old");
  EXPECT_FALSE(table_.ToStringVector(out, kInt, 2, rows));  // row 4 is outside
  EXPECT_EQ(out, (std::vector<std::string>{"old", "old"}));
  std::vector<std::string> shortOut(3, "old");
  EXPECT_FALSE(table_.ToStringVector(shortOut, kInt, 0, nullptr));  // 4 rows, 3 strings
  EXPECT_EQ(shortOut, (std::vector<std::string>{"old", "old", "old"}));
  // A count of 3 exceeds the two strings.
  EXPECT_FALSE(table_.ToStringVector(out, kInt, 3, rows));  // count beyond out
  // A positive count needs a row list.
  EXPECT_FALSE(table_.ToStringVector(out, kInt, 1, nullptr));
  // kCols is one past the last column.
  EXPECT_FALSE(table_.ToStringVector(out, kCols, 0, nullptr));
  EXPECT_EQ(out.size(), 2u);
  EXPECT_FALSE(table_.ToStringVector(out, kDrop, 0, nullptr));
  EXPECT_TRUE(out.empty());  // classless columns empty the output
}

// One text column whose slots point where we like, over a 4-byte cMint.
class BadTextTest : public ::testing::Test {
 protected:
  // Builds a two-row table with the texts ab and cd, so cMint holds the four bytes abcd. It then
  // adds a 20-byte cTile in the text layout: two 8-byte offsets, then two 2-byte lengths. Row 0
  // gets the chosen slot, and row 1 keeps offset 2 and length 2, so it still reads cd.
  void Load(uint64_t offset, uint16_t length) {
    ByteStream built(false);
    TableBuilder(2).Text("t", {"ab", "cd"}).AddRecords(built);
    std::string tile(20, '\0');
    const uint64_t lastOffset = 2;
    const uint16_t lastLength = 2;
    std::memcpy(&tile[0], &offset, 8);
    std::memcpy(&tile[8], &lastOffset, 8);
    std::memcpy(&tile[16], &length, 2);
    std::memcpy(&tile[18], &lastLength, 2);
    built.AddBuffer("cTile", tile.data(), tile.size());
    stream_ = std::move(built);
    ASSERT_TRUE(table_.Load(&stream_, true));
  }
  ByteStream stream_{false};
  MiniFrad table_;
};

// A zero-length text passes ToString and ToBuffer whatever its offset. ToStringVector, however,
// first tests offset < cMintSize, so offset 4 with length 0 is empty for one and ERROR for the
// other. No case is a single zero byte inside the heap, so ValueIsNull is false throughout.
TEST_F(BadTextTest, TextsOutsideTheHeapAreNeverRead) {
  struct Case {
    uint64_t offset;
    uint16_t length;
    bool ok;
    const char* text;
    const char* vectorText;
  };
  const Case cases[] = {
      {0, 4, true, "abcd", "abcd"},   {3, 2, false, "", "ERROR"},
      {5, 1, false, "", "ERROR"},     {4, 0, true, "", "ERROR"},           // empty text at the very end
      {~0ull, 2, false, "", "ERROR"}, {~0ull - 1, 3, false, "", "ERROR"},  // offset + length wraps to 1
      {~0ull, 0, true, "", "ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Load(c.offset, c.length);
    std::string out;
    EXPECT_EQ(table_.ToString(0, 0, out), c.ok);
    EXPECT_EQ(out, c.text);
    std::vector<std::string> all(2);
    ASSERT_TRUE(table_.ToStringVector(all, 0, 0, nullptr));
    EXPECT_EQ(all[0], c.vectorText);
    EXPECT_EQ(all[1], "cd");
    EXPECT_FALSE(table_.ValueIsNull(0, 0));
    AppCore::CharBuffer bytes;
    EXPECT_EQ(table_.ToBuffer(0, 0, bytes), c.ok);
  }
}

// A failed call leaves the int64 null, INT64_MIN, in `i` and the double null bits in `d`. For row
// 0's serial, 1706702400 s is 19753.5 days after the epoch; adding 25569 gives 45322.5, which
// ToInt64 truncates to 45322.
TEST_F(CellsTest, ToDoubleAndToInt64) {
  struct Case {
    long col, row;
    bool excel;
    bool ok;
    double asDouble;
    long asInt;
  };
  const Case cases[] = {
      {kInt, 1, false, true, -2147483647.0, -2147483647},
      {kInt, 3, false, true, -2147483648.0, INT32_MIN},  // nulls are plain values here
      {kBig, 1, false, true, 9223372036854775807.0, INT64_MAX},
      {kFloat, 1, false, true, 2.5, 2},
      {kDouble, 1, false, true, 1234.56999999, 1234},
      {kWhen, 1, false, true, 0.0, 0},
      {kWhen, 1, true, true, 25569.0, 25569},  // spreadsheet serial of 1970-01-01
      {kWhen, 0, true, true, 45322.5, 45322},
      {kText, 0, false, false, 0, INT64_MIN},
      {kDrop, 0, false, false, 0, INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
    double d = 0;
    long i = 0;
    EXPECT_EQ(table_.ToDouble(c.col, c.row, d, c.excel), c.ok);
    EXPECT_EQ(table_.ToInt64(c.col, c.row, i, c.excel), c.ok);
    EXPECT_EQ(i, c.asInt);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d, c.asDouble);
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(d), _null_value_bigfloat);
    }
  }
  // Outside the table, neither output is touched.
  double d = 1;
  long i = 1;
  EXPECT_FALSE(table_.ToDouble(kInt, 4, d, false));
  EXPECT_FALSE(table_.ToInt64(kCols, 0, i, false));
  EXPECT_EQ(d, 1);
  EXPECT_EQ(i, 1);
}

TEST_F(CellsTest, ToInt64TruncatesTowardZeroAndMapsNaNToNull) {
  ByteStream stream(false);
  TableBuilder(5).Double("d", {2.9, -2.9, kDoubleNull, 1e300, -9.3e18}).AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  const long expected[] = {2, -2, INT64_MIN, INT64_MIN, INT64_MIN};
  for (long row = 0; row < 5; ++row) {
    long out = 0;
    ASSERT_TRUE(table.ToInt64(0, row, out, false));
    EXPECT_EQ(out, expected[row]) << row;
  }
}

// Sizes follow the storage: 8 bytes for int64, 4 for float, and the text's length for a text.
TEST_F(CellsTest, ToBufferCopiesTheRawCell) {
  AppCore::CharBuffer out;
  ASSERT_TRUE(table_.ToBuffer(kBig, 1, out));
  ASSERT_EQ(out.Size, 8u);
  int64_t big;
  std::memcpy(&big, out.Data, 8);
  EXPECT_EQ(big, INT64_MAX);
  ASSERT_TRUE(table_.ToBuffer(kFloat, 0, out));
  EXPECT_EQ(out.Size, 4u);
  ASSERT_TRUE(table_.ToBuffer(kText, 2, out));
  ASSERT_EQ(out.Size, 3u);
  EXPECT_EQ(std::memcmp(out.Data, "a\"b", 3), 0);
  ASSERT_TRUE(table_.ToBuffer(kText, 3, out));  // the null text is its zero byte
  ASSERT_EQ(out.Size, 1u);
  EXPECT_EQ(out.Data[0], 0);
  ASSERT_TRUE(table_.ToBuffer(kText, 1, out));
  EXPECT_EQ(out.Size, 0u);
  EXPECT_FALSE(table_.ToBuffer(kDrop, 0, out));
  EXPECT_FALSE(table_.ToBuffer(kInt, 4, out));
}

// In each of the six columns with cells, row 0 holds a value and row 3 the null.
TEST_F(CellsTest, ValueIsNullByClass) {
  for (long col : {kInt, kBig, kFloat, kDouble, kText, kWhen}) {
    EXPECT_FALSE(table_.ValueIsNull(col, 0)) << col;
    EXPECT_TRUE(table_.ValueIsNull(col, 3)) << col;
  }
  EXPECT_FALSE(table_.ValueIsNull(kText, 1));  // the empty text
  EXPECT_FALSE(table_.ValueIsNull(kDrop, 0));
  EXPECT_FALSE(table_.ValueIsNull(kInt, 4));
  EXPECT_FALSE(table_.ValueIsNull(-1, 0));
}

// The int column's 4-byte cells come first, so the int64 block starts at 4 rows * 4 bytes. A text
// slot is 8 offset bytes plus 2 length bytes, so row 1's length sits after all four offsets.
TEST_F(CellsTest, CellAddresses) {
  const long rows = 4;
  const unsigned char* tile = table_.cTile;
  EXPECT_EQ(table_.GetCTilePtr(2, kBig, 0), tile + rows * 4 + 2 * 8);
  // Text: offsets first, then lengths.
  const long textBase = rows * table_.ColOffsets[kText];
  EXPECT_EQ(table_.GetCTilePtr(1, kText, 0), tile + textBase + 8);
  EXPECT_EQ(table_.GetCTilePtr(1, kText, 1), tile + textBase + rows * 8 + 2);
  EXPECT_EQ(table_.GetCTilePtr(4, kInt, 0), nullptr);
  EXPECT_EQ(table_.GetCTilePtr(0, kCols, 0), nullptr);
  EXPECT_EQ(table_.GetCTilePtr(-1, kInt, 0), nullptr);

  // Failed lookups must leave the 99 in `length`.
  unsigned short length = 99;
  const unsigned char* text = table_.GetCMintPtr(2, kText, length);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(text, "a\"b", 3), 0);
  length = 99;
  EXPECT_EQ(table_.GetCMintPtr(0, kInt, length), nullptr);  // not a text column
  EXPECT_EQ(table_.GetCMintPtr(5, kText, length), nullptr);
  EXPECT_EQ(length, 99);
}

// Rows (2, 1) are swapped to (1, 2). The text column then holds the empty text plus a"b, 3 bytes,
// and the note column holds yz plus the empty text, 2 bytes. Row 1 alone gives 0 + 2.
TEST_F(CellsTest, SizeOfARowRange) {
  using Size = std::pair<int64_t, int64_t>;
  // Texts: "A" "" "a\"b" "\0" then "x" "yz" "" "w": 4 + 1 + ... bytes.
  EXPECT_EQ(table_.GetSize(0, 3), Size(table_.cTileSize, table_.cMintSize));
  EXPECT_EQ(table_.GetSize(0, 4), table_.GetSize(0, 3));  // clamped
  EXPECT_EQ(table_.GetSize(2, 1), Size(2 * table_.RowSize, 3 + 2));
  EXPECT_EQ(table_.GetSize(1, 1), Size(table_.RowSize, 0 + 2));
  MiniFrad empty;
  // A table with no rows is empty whatever range is asked for.
  EXPECT_EQ(empty.GetSize(0, 5), Size(0, 0));
}

}  // namespace
