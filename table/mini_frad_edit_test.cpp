#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "testing/alloc_failure.h"
#include "testing/stream_modes.h"
#include "testing/table_builder.h"
#include "testing/table_cells.h"
#include "testing/table_compare.h"
#include "testing/table_round_trip.h"
#include "testing/temp_dir.h"

namespace {

using testsupport::RenderColumn;
using testsupport::RenderTable;
using testsupport::TableBuilder;
using Column = std::vector<std::string>;
using Grid = std::vector<std::vector<std::string>>;

std::string Heap(const MiniFrad& t) {
  return std::string(reinterpret_cast<const char*>(t.cMint), t.cMintSize);
}

uint64_t Offset(const MiniFrad& t, long row, long col) {
  return LoadCell<uint64_t>(t.GetCTilePtr(row, col, 0));
}

TEST(GenMiniFradTest, NamesColumnsConvertsValuesAndFillsMissingOnes) {
  MiniFrad table = MiniFrad::GenMiniFrad("t", {2, 6}, {{"12", "ab"}, {"x"}}, {});
  ASSERT_TRUE(table.Loaded);
  EXPECT_EQ(table.Backing, MiniFrad::kOwnBuffers);
  EXPECT_EQ(table.Name, "t");
  EXPECT_EQ(table.ColNames, (Column{"Column0", "Column1"}));
  EXPECT_EQ(table.NbRows, 2);
  EXPECT_EQ(LoadCell<int32_t>(table.GetCTilePtr(0, 0, 0)), 12);
  EXPECT_EQ(LoadCell<int32_t>(table.GetCTilePtr(1, 0, 0)), _null_value_int);
  EXPECT_EQ(RenderColumn(table, 1), (Column{"ab", "NULL"}));
  EXPECT_EQ(table.cMintSize, 3u);
  EXPECT_EQ(Heap(table), std::string("ab\0", 3));
  EXPECT_EQ(table.ColSizes, (std::vector<int32_t>{4, 4}));
  EXPECT_TRUE(table.Validate(true));
}

TEST(GenMiniFradTest, NamesAndShapes) {
  struct Case {
    std::string what;
    std::vector<int32_t> types;
    Grid rows;
    Column names;
    Column expectedNames;
    int64_t rows_;
  };
  const std::vector<Case> cases = {
      {"no rows", {2, 6, 20}, {}, {"a"}, {"a", "Column1", "Column2"}, 0},
      {"more names than types", {3}, {{"1"}}, {"a", "b", "c"}, {"a"}, 1},
      {"no columns", {}, {{"1"}, {}}, {}, {}, 2},
      {"classless columns", {0, 1, 2}, {{"a", "b", "7"}}, {}, {"Column0", "Column1", "Column2"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniFrad table = MiniFrad::GenMiniFrad("t", c.types, c.rows, c.names);
    EXPECT_TRUE(table.Loaded);
    EXPECT_EQ(table.ColNames, c.expectedNames);
    EXPECT_EQ(table.NbCols, static_cast<int64_t>(c.expectedNames.size()));
    EXPECT_EQ(table.NbRows, c.rows_);
    EXPECT_EQ(table.cTileSize, static_cast<uint64_t>(c.rows_ * table.RowSize));
  }
}

TEST(GenMiniFradTest, RefusesTypeCodesOutsideTheCatalogue) {
  for (const std::vector<int32_t>& types : std::vector<std::vector<int32_t>>{{21}, {2, -1}, {6, 1 << 30}}) {
    MiniFrad table = MiniFrad::GenMiniFrad("t", types, {{"1", "2"}}, {});
    EXPECT_FALSE(table.Loaded);
    EXPECT_EQ(table.NbCols, 0);
  }
}

// One value per storage class and its rendered cell; "" is the empty text,
// which converts to the null of every number class.
TEST(GenMiniFradTest, ConvertsEachStorageClass) {
  struct Case {
    int32_t type;
    std::string value;
    std::string cell;
  };
  const std::vector<Case> cases = {
      {2, "42", "42"},
      {2, "-2147483648", "NULL"},
      {2, "2147483648", "NULL"},
      {2, " 5", "NULL"},
      {3, "9223372036854775807", "9223372036854775807"},
      {3, "1.5", "NULL"},
      {4, "3.5", "3.5"},
      {4, "abc", "NULL"},
      {5, "1e3", "1000"},
      {8, "-0.25", "-0.25"},
      {5, "", "NULL"},
      {6, "", ""},
      {12, "http://x", "http://x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " '" + c.value + "'");
    MiniFrad table = MiniFrad::GenMiniFrad("t", {c.type}, {{c.value}}, {});
    EXPECT_EQ(RenderColumn(table, 0), Column{c.cell});
  }
}

TEST(GenMiniFradTest, DateTimesGoThroughDetection) {
  MiniFrad table =
      MiniFrad::GenMiniFrad("t", {20}, {{"2024-02-29 13:45:10"}, {"29/02/2024"}, {"tomorrow"}, {}}, {});
  const std::vector<int64_t> expected = {1709214310000000000, 1709164800000000000, _null_value_bigint,
                                         _null_value_bigint};
  for (long r = 0; r < 4; ++r) EXPECT_EQ(LoadCell<int64_t>(table.GetCTilePtr(r, 0, 0)), expected[r]) << r;
}

// Texts are cut to the 65535 bytes of type TEXT whatever the column's type,
// and the column's size follows the longest one.
TEST(GenMiniFradTest, LongTextsAreCutToTheTextLimit) {
  const std::string longText(70000, 'q');
  for (int32_t type : {6, 7}) {
    MiniFrad table = MiniFrad::GenMiniFrad("t", {type}, {{std::string(2000, 'a')}, {longText}}, {});
    EXPECT_EQ(table.ColSizes[0], 65535);
    EXPECT_EQ(RenderColumn(table, 0), (Column{std::string(2000, 'a'), longText.substr(0, 65535)}));
    EXPECT_EQ(table.cMintSize, 2000u + 65535u);
    EXPECT_TRUE(table.Validate(true));
  }
}

// Each text column's texts lie in cMint in row order, column after column.
TEST(GenMiniFradTest, TextColumnsKeepTheirOwnPartsOfTheHeap) {
  MiniFrad table =
      MiniFrad::GenMiniFrad("t", {6, 2, 6}, {{"ab", "1", "x"}, {"", "2"}, {"cde", "3", "yz"}}, {});
  EXPECT_EQ(Heap(table), std::string("abcdex\0yz", 9));
  EXPECT_EQ(table.GetCMintRange(0), std::make_pair(uint64_t{0}, uint64_t{5}));
  EXPECT_EQ(table.GetCMintRange(2), std::make_pair(uint64_t{5}, uint64_t{9}));
  EXPECT_EQ(RenderTable(table),
            (std::vector<Column>{{"ab", "", "cde"}, {"1", "2", "3"}, {"x", "NULL", "yz"}}));
}

// Two text columns A ("aa", "b") and B ("ccc", "d") sharing the heap
// "aabcccd", in each writable place of the storage.
class AddRowTest : public ::testing::TestWithParam<StorageMode> {
 protected:
  void Load(const TableBuilder& builder) {
    builder.AddRecords(*stream_);
    ASSERT_TRUE(table_.Load(&*stream_, false));
  }
  testsupport::ModeStream stream_{GetParam()};
  MiniFrad table_;
};

TEST_P(AddRowTest, MovesLaterTextsUpToMakeRoom) {
  TableBuilder b(2);
  b.Text("A", {"aa", "b"}).Int32("n", {1, 2}).Text("B", {"ccc", "d"});
  Load(b);
  ASSERT_EQ(Heap(table_), "aabcccd");
  ASSERT_TRUE(table_.AddRow({"x", "3", "yy"}));
  EXPECT_EQ(table_.NbRows, 3);
  EXPECT_EQ(Heap(table_), "aabxcccdyy");
  EXPECT_EQ(Offset(table_, 0, 2), 4u);
  EXPECT_EQ(Offset(table_, 1, 2), 7u);
  EXPECT_EQ(Offset(table_, 2, 0), 3u);
  EXPECT_EQ(Offset(table_, 2, 2), 8u);
  EXPECT_EQ(RenderTable(table_),
            (std::vector<Column>{{"aa", "b", "x"}, {"1", "2", "3"}, {"ccc", "d", "yy"}}));
  EXPECT_TRUE(table_.Validate(true));
}

TEST_P(AddRowTest, MissingValuesAreNullsOfEachClass) {
  TableBuilder b(1);
  b.Int32("i", {1})
      .Text("t", {"a"})
      .Int64("l", {2})
      .Float("f", {3})
      .Double("d", {4})
      .DateTime("w", {0}, "yyyy-mm-dd")
      .Text("u", {"b"});
  Load(b);
  ASSERT_TRUE(table_.AddRow({"5"}));
  ASSERT_TRUE(table_.AddRow({}));
  const std::vector<Column> expected = {
      {"1", "5", "NULL"},    {"a", "NULL", "NULL"},          {"2", "NULL", "NULL"}, {"3", "NULL", "NULL"},
      {"4", "NULL", "NULL"}, {"1970-01-01", "NULL", "NULL"}, {"b", "NULL", "NULL"}};
  EXPECT_EQ(RenderTable(table_), expected);
  EXPECT_EQ(Heap(table_), std::string("a\0\0b\0\0", 6));
  EXPECT_TRUE(table_.Validate(true));
}

// Empty values add no heap bytes but still write the new row's text slots.
TEST_P(AddRowTest, EmptyTextsWriteTheirSlots) {
  TableBuilder b(1);
  b.Text("A", {"aa"}).Text("B", {"c"});
  Load(b);
  ASSERT_TRUE(table_.AddRow({"", ""}));
  EXPECT_EQ(Heap(table_), "aac");
  EXPECT_EQ(RenderTable(table_), (std::vector<Column>{{"aa", ""}, {"c", ""}}));
  EXPECT_EQ(Offset(table_, 1, 0), 2u);
  EXPECT_EQ(Offset(table_, 1, 1), 3u);
}

INSTANTIATE_TEST_SUITE_P(Modes, AddRowTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

TEST(AddRowCutTest, TextsAreCutToTheColumnSize) {
  struct Case {
    int32_t size;
    std::string value;
    std::string cell;
  };
  // Set leaves a text column at size 4 unless told otherwise.
  const std::vector<Case> cases = {
      {3, "abcdef", "abc"}, {4, "abcdef", "abcd"}, {10, "abcdef", "abcdef"},
      {0, "abc", ""},       {-5, "abc", ""},       {100000, std::string(70000, 'z'), std::string(65535, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    MiniFrad table;
    table.New("t");
    table.Set(0, {"t"}, {6}, {c.size});
    ASSERT_TRUE(table.AddRow({c.value}));
    EXPECT_EQ(RenderColumn(table, 0), Column{c.cell});
    EXPECT_EQ(table.cMintSize, c.cell.size());
    EXPECT_TRUE(table.Validate(true));
  }
}

// A later column whose texts lie first in cMint keeps its place; the texts
// after it move up.
TEST(AddRowOrderTest, ColumnsAreTakenInTheOrderOfTheirTexts) {
  MiniFrad table;
  table.New("t");
  table.Set(2, {"A", "B"}, {6, 6}, {10, 10});
  ASSERT_TRUE(table.ResizeCMint(7));
  std::memcpy(table.cMint, "cccdaab", 7);
  const std::vector<std::pair<long, std::vector<std::pair<uint64_t, uint16_t>>>> slots = {
      {0, {{4, 2}, {6, 1}}}, {1, {{0, 3}, {3, 1}}}};
  for (const auto& [col, cells] : slots) {
    for (long r = 0; r < 2; ++r) {
      std::memcpy(table.GetCTilePtr(r, col, 0), &cells[r].first, 8);
      std::memcpy(table.GetCTilePtr(r, col, 1), &cells[r].second, 2);
    }
  }
  ASSERT_TRUE(table.AddRow({"x", "yy"}));
  EXPECT_EQ(Heap(table), "cccdyyaabx");
  EXPECT_EQ(RenderTable(table), (std::vector<Column>{{"aa", "b", "x"}, {"ccc", "d", "yy"}}));
  EXPECT_TRUE(table.Validate(true));
}

// A text slot pointing outside cMint makes the table refuse a row rather
// than move bytes it does not have.
TEST(AddRowOrderTest, RefusesTextsOutsideTheHeap) {
  TableBuilder b(2);
  b.Text("A", {"aa", "b"});
  ByteStream stream(false);
  b.AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, false));
  const uint64_t beyond = 1000;
  std::memcpy(table.GetCTilePtr(1, 0, 0), &beyond, 8);
  EXPECT_FALSE(table.AddRow({"x"}));
  EXPECT_EQ(table.NbRows, 2);
  EXPECT_EQ(Heap(table), "aab");
}

// A row whose texts cannot be stored leaves the table as it was; so does a
// table too large to be allocated at all. Both requests are far beyond any
// free space the test process may keep in its heap, and the child may grow
// by 16 MiB only.
TEST(AddRowAllocationTest, FailuresLeaveTheTableAsItWas) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "sanitizers need the address space";
  const size_t cols = 2048;  // 2048 texts of 65535 bytes: 128 MiB of new heap
  MiniFrad table;
  table.New("t");
  table.Set(0, Column(cols, "c"), std::vector<int32_t>(cols, 6), std::vector<int32_t>(cols, 65535));
  ASSERT_TRUE(table.AddRow(Column(cols, "ab")));
  const Column values(cols, std::string(65535, 'v'));
  const int status = testsupport::RunWithAddressSpaceLimit(16ull << 20, [&] {
    if (table.AddRow(values)) return 1;
    if (table.NbRows != 1 || table.cMintSize != 2 * cols || !table.Validate(true)) return 2;
    std::string text;
    if (!table.ToString(cols - 1, 0, text) || text != "ab") return 3;
    // 4 GiB of cells: 4096 double columns of 131072 rows.
    MiniFrad big = MiniFrad::GenMiniFrad("big", std::vector<int32_t>(4096, 5), Grid(131072), {});
    return big.Loaded || big.NbCols != 0 ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
}

// The same texts give the same table whether built at once or row by row,
// and the table survives a trip through a saved table file.
TEST(EditRoundTripTest, GenMiniFradAddRowAndTheTableFileAgree) {
  const std::vector<int32_t> types = {2, 6, 3, 20, 4, 5, 7, 1, 6};
  const Grid rows = {
      {"1", "alpha", "10", "2024-01-02 03:04:05", "1.5", "2.25", "img.png", "", "x"},
      {"", "", "", "", "", "", "", "", ""},
      {"3", "a longer text than four", "-7", "12/31/1999", "nan", "-1e10", "", "z"},
      {"oops", "\xC3\xA9t\xC3\xA9", "99999999999999999999", "1999-12-31T23:59:59.5", "inf"},
      {},
      {"-4", std::string("nul\0byte", 8), "0", "2262-04-11", "0.1", "1e-300", "p", "q", "last"},
  };
  const Column names = {"i", "t", "l", "when"};
  MiniFrad built = MiniFrad::GenMiniFrad("rt", types, rows, names);
  ASSERT_TRUE(built.Loaded);
  ASSERT_TRUE(built.Validate(true));

  MiniFrad grown;
  grown.New("rt");
  grown.Set(0, built.ColNames, types, built.ColSizes);
  for (const Column& row : rows) ASSERT_TRUE(grown.AddRow(row));
  testsupport::ExpectSameTable(built, grown);
  const std::vector<Column> cells = RenderTable(built);
  EXPECT_EQ(cells[1][5], std::string("nul\0byte", 8));
  EXPECT_EQ(cells[3][1], "NULL");
  EXPECT_EQ(cells[1][4], "NULL");
  EXPECT_EQ(cells[8][2], "NULL");

  testsupport::TempDir dir;
  const std::string path = dir.File("rt.vorla");
  {
    ByteStream out(false);
    built.AddToByteStream(out, "");
    out.Save(path);
  }
  testsupport::TableFile loaded(path);
  testsupport::ExpectSameTable(built, *loaded);
  EXPECT_EQ(RenderTable(*loaded), cells);
}

}  // namespace
