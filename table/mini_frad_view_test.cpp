/*
 * Tests views taken from row ranges of a MiniFrad: the records a view carries and their order, how
 * any pair of bounds is ordered and clamped, the bases of text columns in the view's heap, and the
 * packed copy used when texts lie out of row order. Most tests build the same ten-row table with
 * TenRows, take a view with AddViewToByteStream or GetViewByteStream, load it into a fresh
 * MiniFrad and compare it with the source rows from the view's start using ExpectSameRows. The
 * parameterized tests repeat this for three storage modes. Damaged layouts, and a stream
 * constructed with true, check that no cells are copied.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bytestream/coding.h"
#include "table/mini_frad.h"
#include "testing/stream_modes.h"
#include "testing/table_builder.h"
#include "testing/table_compare.h"
#include "testing/table_round_trip.h"
#include "testing/temp_dir.h"

namespace {

using testsupport::TableBuilder;

// Ten rows; two text columns with texts of different lengths, so that the
// second column's base in a view depends on the first column's rows.
MiniFrad TenRows() {
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  std::vector<double> prices;
  std::vector<std::string> cities;
  for (int r = 0; r < 10; ++r) {
    ids.push_back(100 + r);
    // Lengths r % 4 give row 2 "cc", row 3 "ddd" and row 4 "", so the name bytes in a view differ
    // with its rows.
    names.push_back(std::string(r % 4, static_cast<char>('a' + r)));
    prices.push_back(r * 1.5);
    // Row 6 holds a null text, so the city column mixes heap texts and a cell without one.
    cities.push_back(r == 6 ? TableBuilder::NullText() : "city" + std::to_string(r));
  }
  TableBuilder b(10);
  b.Int32("id", ids).Text("name", names).Double("price", prices).Classless("gap").Text("city", cities);
  return testsupport::OwnedTable(b, "orders");
}

// Decodes the 8-byte offset slot (part 0) of a text cell, which is where the cell's text starts in
// the heap.
uint64_t OffsetSlot(const MiniFrad& t, long row, long col) {
  return bytestream::DecodeFixed64(reinterpret_cast<const char*>(t.GetCTilePtr(row, col, 0)));
}

long Int64Record(const ByteStream& s, const std::string& key) {
  // The value stays -1 when the key is missing, and the failure message names the key.
  long value = -1;
  EXPECT_TRUE(s.GetInt64(key, value)) << key;
  return value;
}

class ViewTest : public ::testing::TestWithParam<StorageMode> {};

// Rows 2 to 4 give a three-row view; NbRows counts the view's rows, and NbRowsTotal counts the
// source table's rows.
TEST_P(ViewTest, RowsTwoToFiveOfTen) {
  const MiniFrad table = TenRows();
  testsupport::ModeStream stream(GetParam());
  table.AddViewToByteStream(2, 5, *stream, "");
  stream.Bytes();
  EXPECT_EQ(Int64Record(*stream, "NbRows"), 3);
  EXPECT_EQ(Int64Record(*stream, "ViewStart"), 2);
  EXPECT_EQ(Int64Record(*stream, "NbRowsTotal"), 10);
  std::vector<std::string> keys;
  for (unsigned long i = 0; i < stream->Records.size(); ++i) keys.push_back(stream->GetRecordKey(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "NbCols", "NbRows", "ColNames", "ColTypes", "ColSizes",
                                            "ColFormat", "ViewStart", "NbRowsTotal", "cTile", "cMint"}));

  MiniFrad view;
  ASSERT_TRUE(view.Load(&*stream, true));
  EXPECT_EQ(view.Name, "orders");
  EXPECT_EQ(view.ColNames, table.ColNames);
  EXPECT_EQ(view.cTileSize, 3u * table.RowSize);
  // Texts of rows 2-4: "cc" "ddd" "" then "city2" "city3" "city4".
  EXPECT_EQ(view.cMintSize, 5u + 15u);
  // The name column is the first text column, so its base is 0.
  EXPECT_EQ(OffsetSlot(view, 0, 1), 0u);
  // The city column starts after the name texts of rows 2-4: 2 + 3 + 0 = 5 bytes.
  EXPECT_EQ(OffsetSlot(view, 0, 4), 5u);
  testsupport::ExpectSameRows(table, 2, view);
}

TEST_P(ViewTest, SavedViewIsAStoredTableOfItsRows) {
  const MiniFrad table = TenRows();
  testsupport::ModeStream stream(GetParam());
  // The bounds are reversed; the smaller bound is the start, so 9 and 4 give rows 4-8, five rows.
  table.AddViewToByteStream(9, 4, *stream, "part");
  testsupport::TempDir dir;
  const std::string path = dir.File("view.vorla");
  stream->Save(path);
  testsupport::TableFile view(path);
  EXPECT_EQ(view->Name, "part");
  EXPECT_EQ(view->NbRows, 5);
  testsupport::ExpectSameRows(table, 4, *view);
}

INSTANTIATE_TEST_SUITE_P(Modes, ViewTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

// Any pair of rows gives the rows between them that exist.
TEST(ViewRangeTest, RowsAreOrderedAndClampedToTheTable) {
  struct Case {
    long a, b;
    long start, rows;
  };
  // For {2, -4}, min -4 clamps to 0 and max stays 2, giving rows 0-1. For {LONG_MIN, LONG_MAX},
  // both clamp to 0 and 10 before any subtraction, so there is no overflow. For {10, 12}, the
  // start is 10 and there are no rows.
  const Case cases[] = {
      {2, 5, 2, 3},
      {5, 2, 2, 3},
      {0, 10, 0, 10},
      {9, 10, 9, 1},
      {3, 3, 3, 0},
      {0, 0, 0, 0},
      {10, 12, 10, 0},
      {12, 20, 10, 0},
      {7, 100, 7, 3},
      {-3, 2, 0, 2},
      {-5, -1, 0, 0},
      {2, -4, 0, 2},
      {LONG_MIN, LONG_MAX, 0, 10},
      {LONG_MAX, LONG_MAX, 10, 0},
  };
  const MiniFrad table = TenRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.a << ", " << c.b);
    ByteStream stream = table.GetViewByteStream(c.a, c.b, "");
    EXPECT_EQ(Int64Record(stream, "ViewStart"), c.start);
    EXPECT_EQ(Int64Record(stream, "NbRows"), c.rows);
    EXPECT_EQ(Int64Record(stream, "NbRowsTotal"), 10);
    MiniFrad view;
    ASSERT_TRUE(view.Load(&stream, true));
    EXPECT_EQ(view.NbRows, c.rows);
    // An empty view still carries both cell buffers, each of size 0, so that it loads like any
    // other table.
    if (c.rows == 0) {
      EXPECT_TRUE(stream.HasRecord("cTile"));
      EXPECT_TRUE(stream.HasRecord("cMint"));
      EXPECT_EQ(stream.GetRecordValueSize("cTile"), 0u);
      EXPECT_EQ(stream.GetRecordValueSize("cMint"), 0u);
    }
    testsupport::ExpectSameRows(table, c.start, view);
  }
}

TEST(ViewCellsTest, TableWithoutTextColumnsHasAnEmptyHeap) {
  TableBuilder b(4);
  b.Int64("n", {1, 2, 3, 4}).Float("f", {0.5f, 1.5f, 2.5f, 3.5f});
  ByteStream source(false);
  b.AddRecords(source);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&source, true));
  ByteStream stream = table.GetViewByteStream(1, 3, "");
  // With no text column, CopyViewCells adds an empty cMint.
  EXPECT_EQ(stream.GetRecordValueSize("cMint"), 0u);
  MiniFrad view;
  ASSERT_TRUE(view.Load(&stream, true));
  testsupport::ExpectSameRows(table, 1, view);
}

// Texts that do not lie in row order in the heap (or outside it) are packed
// one by one: each view cell still holds its own row's text.
TEST(ViewCellsTest, TextsOutOfRowOrder) {
  MiniFrad table = TenRows();
  // Column "city": row 3 takes row 8's text, row 4 points past the heap.
  unsigned char* offsets = table.GetCTilePtr(0, 4, 0);
  unsigned char* lengths = table.GetCTilePtr(0, 4, 1);
  // Row 3 now points at row 8's text; "city3" and "city8" are both 5 bytes long, so row 3 reads
  // "city8" in full.
  std::memcpy(offsets + 8 * 3, offsets + 8 * 8, 8);
  // Row 4 starts two bytes before the end of the heap, and the first byte of its length slot is
  // set to 7, so its text runs past the heap.
  bytestream::EncodeFixed64(reinterpret_cast<char*>(offsets + 8 * 4), table.cMintSize - 2);
  lengths[2 * 4] = 7;
  std::string text;
  ASSERT_FALSE(table.ToString(4, 4, text));

  // View row 1 is table row 3, and view row 2 is table row 4, whose text the packed copy keeps
  // outside the view's heap.
  ByteStream stream = table.GetViewByteStream(2, 6, "");
  MiniFrad view;
  ASSERT_TRUE(view.Load(&stream, true));
  ASSERT_TRUE(view.ToString(4, 1, text));
  EXPECT_EQ(text, "city8");
  EXPECT_FALSE(view.ToString(4, 2, text));
  testsupport::ExpectSameRows(table, 2, view);
}

// A view of the stream holding the table's own cells: adding the view's
// records replaces the records the cells are read from.
TEST(ViewCellsTest, ViewIntoTheStreamHoldingTheCells) {
  // The rows are compared with this separate table, because the cells of inStream are read from
  // the stream that the view rewrites.
  const MiniFrad reference = TenRows();
  testsupport::WithTableInItsStream(reference, [&](testsupport::ModeStream& stream, MiniFrad& inStream) {
    inStream.AddViewToByteStream(3, 8, *stream, "");
    const MiniFrad view = testsupport::LoadBack(stream);
    EXPECT_EQ(view.NbRows, 5);
    testsupport::ExpectSameRows(reference, 3, view);
  });
}

// Layout fields that do not describe the storage give a view without rows
// instead of reads outside cTile.
TEST(ViewCellsTest, InconsistentLayoutGivesNoRows) {
  const std::vector<std::pair<const char*, void (*)(MiniFrad&)>> damages = {
      {"short cTile", [](MiniFrad& t) { t.cTileSize -= 1; }},
      {"no cTile", [](MiniFrad& t) { t.cTile = nullptr; }},
      {"no cMint", [](MiniFrad& t) { t.cMint = nullptr; }},
      {"offsets list short", [](MiniFrad& t) { t.ColOffsets.pop_back(); }},
      {"strides list empty", [](MiniFrad& t) { t.ColStride.clear(); }},
      {"offset past row", [](MiniFrad& t) { t.ColOffsets[2] = static_cast<int32_t>(t.RowSize); }},
      {"negative stride", [](MiniFrad& t) { t.ColStride[0] = -4; }},
      {"text stride", [](MiniFrad& t) { t.ColStride[1] = 4; }},
      {"negative rows", [](MiniFrad& t) { t.NbRows = -1; }},
      {"more rows", [](MiniFrad& t) { t.NbRows = 11; }},
  };
  for (const auto& [label, damage] : damages) {
    SCOPED_TRACE(label);
    MiniFrad table = TenRows();
    // Each damage is applied to a fresh table, so each case tests one inconsistency alone.
    damage(table);
    // AddViewToByteStream treats a table whose layout does not describe its storage as having no
    // rows, so even the full range 0-10 gives empty buffers.
    ByteStream stream = table.GetViewByteStream(0, 10, "");
    EXPECT_EQ(Int64Record(stream, "NbRows"), 0);
    EXPECT_EQ(stream.GetRecordValueSize("cTile"), 0u);
    EXPECT_EQ(stream.GetRecordValueSize("cMint"), 0u);
  }
}

TEST(ViewCellsTest, StreamThatRefusesWritesReceivesNothing) {
  // A stream constructed with true is expected to end with no records at all, not even the header
  // records.
  ByteStream view(true);
  TenRows().AddViewToByteStream(0, 5, view, "");
  EXPECT_TRUE(view.Records.empty());
}

}  // namespace
