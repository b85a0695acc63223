/*
 * Tests MiniFrad's column editing, from metadata-only pushes and pops through adding typed and
 * text columns to deleting columns and rows. Most tests start from FiveColumns, a three-row table.
 * After each edit, the untouched columns are rendered and compared with kFiveColumnCells to show
 * their cells and texts survived. Deletion is repeated for every writable storage mode. A table
 * loaded read-only must refuse every edit and keep its cells.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "testing/stream_modes.h"
#include "testing/table_builder.h"
#include "testing/table_cells.h"
#include "testing/table_compare.h"

namespace {

using testsupport::RenderColumn;
using testsupport::RenderTable;
using testsupport::TableBuilder;
using Column = std::vector<std::string>;

// Three rows: int32, text, double, text, int64, with texts of different
// lengths so that every text column has its own part of cMint.
TableBuilder FiveColumns() {
  // Row widths of 4 + 10 + 8 + 10 + 8 give a 40-byte row and a 120-byte cTile. The heaps of t1
  // (one, the empty text, the null byte) and t2 (xy, zzz, w) hold 4 and 6 bytes.
  TableBuilder b(3);
  b.Int32("a", {1, 2, 3})
      .Text("t1", {"one", "", TableBuilder::NullText()})
      .Double("d", {0.5, 1.5, 2.5})
      .Text("t2", {"xy", "zzz", "w"})
      .Int64("b", {10, 20, 30});
  return b;
}

// Rendered cells of FiveColumns, one vector per column; the null text renders as NULL.
const std::vector<Column> kFiveColumnCells = {
    {"1", "2", "3"}, {"one", "", "NULL"}, {"0.5", "1.5", "2.5"}, {"xy", "zzz", "w"}, {"10", "20", "30"}};

// The table's two storage areas, for checks that nothing changed.
std::string StorageImage(const MiniFrad& t) {
  std::string image(reinterpret_cast<const char*>(t.cTile), t.cTileSize);
  return image + "|" + std::string(reinterpret_cast<const char*>(t.cMint), t.cMintSize);
}

TEST(DedupVectorTest, SortsAndDropsDuplicates) {
  const std::vector<std::pair<std::vector<long>, std::vector<long>>> cases = {
      {{}, {}}, {{7}, {7}}, {{3, 1, 3, 2}, {1, 2, 3}}, {{2, 2, 2}, {2}}, {{-1, 5, -1, 0}, {-1, 0, 5}}};
  // Empty and single-element vectors return at once; the rest are sorted and reduced to one of
  // each value.
  for (auto [in, expected] : cases) {
    MiniFrad::DedupVector(in);
    EXPECT_EQ(in, expected);
  }
}

// Pushing a text column changes only metadata: its offset is the 40-byte row so far, the row
// becomes 50, and the storage image stays the same. Popping restores the five-column layout, which
// must still validate and render.
TEST(PushPopColumnTest, ChangeMetadataOnly) {
  MiniFrad table = testsupport::OwnedTable(FiveColumns());
  const std::string storage = StorageImage(table);
  table.PushColumn("extra", 6, 12);
  ASSERT_EQ(table.NbCols, 6);
  EXPECT_EQ(table.ColNames.back(), "extra");
  EXPECT_EQ(table.ColSizes.back(), 12);
  EXPECT_EQ(table.ColOffsets.back(), 4 + 10 + 8 + 10 + 8);
  EXPECT_EQ(table.RowSize, 50);
  EXPECT_EQ(table.ColFormat.size(), 6u);
  EXPECT_EQ(StorageImage(table), storage);

  table.PopColumn();
  EXPECT_EQ(table.NbCols, 5);
  EXPECT_EQ(table.ColNames.size(), 5u);
  EXPECT_EQ(table.RowSize, 40);
  EXPECT_TRUE(table.Validate(true));
  EXPECT_EQ(RenderTable(table), kFiveColumnCells);
}

// -1, 21 and 1000 are not known types, so nothing is pushed. Popping with no columns keeps NbCols
// and RowSize at 0.
TEST(PushPopColumnTest, RefusesUnknownTypesAndPopsNothingFromAnEmptyTable) {
  MiniFrad table;
  for (int32_t type : {-1, 21, 1000}) table.PushColumn("bad", type, 4);
  EXPECT_EQ(table.NbCols, 0);
  EXPECT_TRUE(table.ColNames.empty());
  table.PopColumn();
  EXPECT_EQ(table.NbCols, 0);
  EXPECT_EQ(table.RowSize, 0);
}

// storedSize is what ColSizes keeps and stride is the bytes per row. Text types cap their size at
// their width, 65535 for type 6 and 1024 for type 7. Type 1 takes no cell bytes, so its returned
// cell is not checked.
TEST(NewColumnTest, AddsUninitialisedCellsAfterTheLastColumn) {
  struct Case {
    int32_t type;
    int32_t size;
    int32_t storedSize;
    int32_t stride;
  };
  const std::vector<Case> cases = {
      {6, 0, 65535, 10}, {6, 10, 10, 10}, {6, 70000, 65535, 10}, {6, -3, 65535, 10}, {7, 2000, 1024, 10},
      {12, 99, 99, 10},  {2, 99, 4, 4},   {20, 0, 8, 8},         {5, 1, 8, 8},       {1, 7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size));
    MiniFrad table = testsupport::OwnedTable(FiveColumns());
    const uint64_t before = table.cTileSize;
    unsigned char* cell = table.NewColumn("n", c.type, c.size);
    ASSERT_EQ(table.NbCols, 6);
    EXPECT_EQ(table.ColSizes.back(), c.storedSize);
    EXPECT_EQ(table.ColStride.back(), c.stride);
    // Each of the three rows gains one stride, placed after the 120 existing bytes.
    EXPECT_EQ(table.cTileSize, before + 3u * c.stride);
    if (c.stride != 0) {
      EXPECT_EQ(cell, table.cTile + before);
    }
    // The old cells are where they were.
    for (long col = 0; col < 5; ++col) EXPECT_EQ(RenderColumn(table, col), kFiveColumnCells[col]);
  }
}

// Neither type is known, so the table keeps five columns and 120 tile bytes.
TEST(NewColumnTest, RefusesUnknownTypes) {
  MiniFrad table = testsupport::OwnedTable(FiveColumns());
  EXPECT_EQ(table.NewColumn("n", 21, 4), nullptr);
  EXPECT_EQ(table.NewColumn("n", -1, 4), nullptr);
  EXPECT_EQ(table.NbCols, 5);
  EXPECT_EQ(table.cTileSize, 120u);
}

// With no rows a column has no first cell: the column is added all the same
// and the operation reports failure.
TEST(AddColumnsTest, WithoutRowsTheColumnIsAddedAndFailureReported) {
  const int64_t values[] = {1, 2};
  // Each adder runs on a new two-column table with no rows. A third column named c must appear,
  // while cTile stays empty and the table still validates.
  const std::vector<std::pair<const char*, std::function<bool(MiniFrad&)>>> adders = {
      {"NewColumn", [](MiniFrad& t) { return t.NewColumn("c", 2, 0) != nullptr; }},
      {"AddColumn",
       [](MiniFrad& t) {
         return t.AddColumn("c", {"a", "b"}, true, 0);
       }},
      {"AddColumnDT values", [&](MiniFrad& t) { return t.AddColumnDT("c", values, 2, "yyyy"); }},
      {"AddColumnDT texts", [](MiniFrad& t) { return t.AddColumnDT("c", Column{"2020-01-01"}, "yyyy"); }},
  };
  for (const auto& [what, add] : adders) {
    SCOPED_TRACE(what);
    TableBuilder b(0);
    b.Int32("a", {}).Text("t", {});
    MiniFrad table = testsupport::OwnedTable(b);
    EXPECT_FALSE(add(table));
    ASSERT_EQ(table.NbCols, 3);
    EXPECT_EQ(table.ColNames.back(), "c");
    EXPECT_EQ(table.cTileSize, 0u);
    EXPECT_TRUE(table.Validate(true));
  }
}

// addedHeap is the number of bytes appended to cMint: 3 + 2 + 3 = 8 for the cut case, 2 + 1 + 1 =
// 4 for the null-fill case.
TEST(AddColumnTest, FillsTextsCutToTheLimitAfterTheExistingHeap) {
  struct Case {
    std::string name;
    Column texts;
    bool nullFill;
    int32_t limit;
    Column cells;
    uint64_t addedHeap;
  };
  const std::vector<Case> cases = {
      {"all rows", {"ab", "", "cde"}, false, 0, {"ab", "", "cde"}, 5},
      {"null fill", {"ab"}, true, 0, {"ab", "NULL", "NULL"}, 4},
      {"empty fill", {"ab"}, false, 0, {"ab", "", ""}, 2},
      {"no texts null fill", {}, true, 0, {"NULL", "NULL", "NULL"}, 3},
      {"cut to limit", {"abcdef", "xy", "1234"}, false, 3, {"abc", "xy", "123"}, 8},
      {"more texts than rows", {"a", "b", "c", "d"}, true, 0, {"a", "b", "c"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MiniFrad table = testsupport::OwnedTable(FiveColumns());
    const uint64_t heap = table.cMintSize;
    ASSERT_TRUE(table.AddColumn("new", c.texts, c.nullFill, c.limit));
    ASSERT_EQ(table.NbCols, 6);
    EXPECT_EQ(table.ColTypes.back(), 6);
    EXPECT_EQ(table.cMintSize, heap + c.addedHeap);
    EXPECT_EQ(RenderColumn(table, 5), c.cells);
    for (long col = 0; col < 5; ++col) EXPECT_EQ(RenderColumn(table, col), kFiveColumnCells[col]);
    // The new texts follow the old heap in row order.
    EXPECT_EQ(table.GetCMintRange(5), std::make_pair(heap, heap + c.addedHeap));
    EXPECT_TRUE(table.Validate(true));
  }
}

TEST(AddColumnDTTest, StoresValuesAndNullsWithTheFormat) {
  // One day is 86400e9 ns. A count of 0 stores only nulls, 2 fills two rows and leaves the third
  // null, and 4 is cut to the three rows.
  const int64_t day = 86400000000000;
  const int64_t values[] = {0, day, 2 * day, 3 * day};
  const std::vector<std::pair<uint64_t, Column>> cases = {
      {0, {"NULL", "NULL", "NULL"}},
      {2, {"1970-01-01", "1970-01-02", "NULL"}},
      {4, {"1970-01-01", "1970-01-02", "1970-01-03"}},
  };
  for (const auto& [count, cells] : cases) {
    MiniFrad table = testsupport::OwnedTable(FiveColumns());
    ASSERT_TRUE(table.AddColumnDT("when", values, count, "yyyy-mm-dd"));
    EXPECT_EQ(table.ColTypes.back(), 20);
    EXPECT_EQ(table.ColFormat.back().Code, "yyyy-mm-dd");
    EXPECT_EQ(RenderColumn(table, 5), cells);
    EXPECT_TRUE(table.Validate(true));
  }
  MiniFrad table = testsupport::OwnedTable(FiveColumns());
  // A null value array is refused before any column is added.
  EXPECT_FALSE(table.AddColumnDT("when", nullptr, 3, "yyyy"));
  EXPECT_EQ(table.NbCols, 5);
}

TEST(AddColumnDTTest, ReadsTextsWithDateDetection) {
  MiniFrad table = testsupport::OwnedTable(FiveColumns());
  // 1709214310 s after the epoch is 2024-02-29 13:45:10, stored here in ns. The text that does not
  // parse and the row without a text both hold the int64 null.
  ASSERT_TRUE(table.AddColumnDT("when", Column{"2024-02-29 13:45:10", "not a date"}, "yyyy-mm-dd hh:nn:ss"));
  const unsigned char* cells = table.GetCTilePtr(0, 5, 0);
  EXPECT_EQ(LoadCell<int64_t>(cells), 1709214310000000000);
  EXPECT_EQ(LoadCell<int64_t>(cells + 8), _null_value_bigint);
  EXPECT_EQ(LoadCell<int64_t>(cells + 16), _null_value_bigint);
}

// The table in each writable place: own buffers (a copy out of an
// sm_records stream) and inside an sm_buffer or sm_file stream.
class DeleteColumnsTest : public ::testing::TestWithParam<StorageMode> {
 protected:
  void SetUp() override {
    FiveColumns().AddRecords(*stream_);
    // Loads with false, the writable form; the read-only test loads with true.
    ASSERT_TRUE(table_.Load(&*stream_, false));
  }
  testsupport::ModeStream stream_{GetParam()};
  MiniFrad table_;
};

TEST_P(DeleteColumnsTest, KeepsTheOtherColumnsCellsAndTexts) {
  struct Case {
    std::vector<long> indices;
    std::vector<long> kept;
  };
  const std::vector<Case> cases = {
      {{2, 0, 2}, {1, 3, 4}}, {{1}, {0, 2, 3, 4}}, {{3, 1}, {0, 2, 4}},   {{4}, {0, 1, 2, 3}},
      {{}, {0, 1, 2, 3, 4}},  {{0}, {1, 2, 3, 4}}, {{0, 1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.indices));
    // Each case writes FiveColumns to the stream again and reloads before deleting.
    FiveColumns().AddRecords(*stream_);
    ASSERT_TRUE(table_.Load(&*stream_, false));
    ASSERT_TRUE(table_.DeleteColumns(c.indices));
    std::vector<Column> expected;
    std::vector<std::string> names;
    uint64_t heap = 0;
    for (long k : c.kept) {
      expected.push_back(kFiveColumnCells[k]);
      // Kept names follow column order: the string a?d?b supplies the one-letter names of columns
      // 0, 2 and 4. The heap keeps 4 bytes for t1 and 6 for t2.
      names.push_back(k == 1 ? "t1" : k == 3 ? "t2" : std::string(1, "a?d?b"[k]));
      heap += k == 1 ? 4 : k == 3 ? 6 : 0;
    }
    EXPECT_EQ(table_.ColNames, names);
    EXPECT_EQ(RenderTable(table_), expected);
    EXPECT_EQ(table_.cMintSize, heap);
    // cTile shrinks to three rows of the reduced RowSize.
    EXPECT_EQ(table_.cTileSize, 3u * table_.RowSize);
    // Rows without any cell bytes fail the data check.
    EXPECT_EQ(table_.Validate(true), !c.kept.empty());
  }
}

// Indices outside the table are refused before anything changes.
TEST_P(DeleteColumnsTest, RefusesIndicesOutsideTheTable) {
  const std::string storage = StorageImage(table_);
  // Each list has an index below 0 or at 5 or above, so it is refused and both storage areas keep
  // their bytes.
  for (const std::vector<long>& indices : std::vector<std::vector<long>>{{-1}, {5}, {0, 5}, {1, -2, 3}}) {
    EXPECT_FALSE(table_.DeleteColumns(indices));
    EXPECT_EQ(table_.NbCols, 5);
    EXPECT_EQ(StorageImage(table_), storage);
  }
}

TEST_P(DeleteColumnsTest, DeleteAllRowsKeepsTheColumns) {
  ASSERT_TRUE(table_.DeleteAllRows());
  EXPECT_EQ(table_.NbRows, 0);
  EXPECT_EQ(table_.NbCols, 5);
  EXPECT_EQ(table_.cTileSize, 0u);
  EXPECT_EQ(table_.cMintSize, 0u);
  // A table inside a stream leaves the stream holding the emptied table.
  if (GetParam() != sm_records) {
    MiniFrad reloaded;
    ASSERT_TRUE(reloaded.Load(&*stream_, true));
    EXPECT_EQ(reloaded.NbRows, 0);
    EXPECT_EQ(reloaded.NbCols, 5);
  }
}

// Runs every DeleteColumnsTest in the records, buffer and file modes, named by ModeName.
INSTANTIATE_TEST_SUITE_P(Modes, DeleteColumnsTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

// A table borrowed from a stream is refused by every editing operation.
TEST(ReadOnlyTableTest, RefusesEveryEdit) {
  ByteStream stream(false);
  FiveColumns().AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  const int64_t values[] = {1};
  // Every edit runs on the same table, and each must fail and leave the five columns, three rows
  // and cells as loaded.
  const std::vector<std::pair<const char*, std::function<bool(MiniFrad&)>>> edits = {
      {"NewColumn", [](MiniFrad& t) { return t.NewColumn("c", 2, 0) != nullptr; }},
      {"AddColumn", [](MiniFrad& t) { return t.AddColumn("c", {"a"}, true, 0); }},
      {"AddColumnDT values", [&](MiniFrad& t) { return t.AddColumnDT("c", values, 1, ""); }},
      {"AddColumnDT texts", [](MiniFrad& t) { return t.AddColumnDT("c", Column{"2020-01-01"}, ""); }},
      {"DeleteColumns", [](MiniFrad& t) { return t.DeleteColumns({1}); }},
      {"DeleteAllRows", [](MiniFrad& t) { return t.DeleteAllRows(); }},
      {"AddRow",
       [](MiniFrad& t) {
         return t.AddRow({"1", "x"});
       }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(edit(table));
    EXPECT_EQ(table.NbCols, 5);
    EXPECT_EQ(table.NbRows, 3);
    EXPECT_EQ(RenderTable(table), kFiveColumnCells);
  }
}

}  // namespace
