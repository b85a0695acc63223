/*
 * Checks how MiniFrad loads a table from a ByteStream of records and derives its column layout
 * from the type codes. A table can be loaded by reference into a mapped file, by copy into owned
 * buffers, or in place inside a contiguous stream buffer. Tests then cover resizing under each
 * backing, refusal of inconsistent records with the table left cleared, moving, clearing,
 * validation, the cMint range of a row range, and MemCpy. Damaged streams are made by writing a
 * good table with TableBuilder and then adding records over it.
 */
#include "table/mini_frad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "testing/alloc_failure.h"
#include "testing/table_builder.h"
#include "testing/temp_dir.h"

namespace {

using testsupport::TableBuilder;

// Three rows over every storage class, including a date-time column.
TableBuilder MixedTable() {
  // The columns are INT32, text, a zero-width classless column, DOUBLE, a formatted DATETIME,
  // FLOAT and INT64. The texts add up to 5 bytes of cMint.
  TableBuilder b(3);
  b.Int32("id", {1, 2, 3})
      .Text("name", {"ab", "", "cde"})
      .Classless("gap", 0)
      .Double("x", {0.5, 1.5, 2.5})
      .DateTime("when", {0, 86400000000000, 951825600000000000}, "yyyy-mm-dd")
      .Float("f", {1.0f, 2.0f, 3.0f})
      .Int64("big", {10, 20, 30});
  return b;
}

// Writes a table stream to a real file and reads it back as the generator
// does: a view stream over the mapped file.
class TableFileTest : public ::testing::Test {
 protected:
  // Reads the written file into the view stream file_ and loads by reference, so the table points
  // into file_'s buffers.
  bool LoadFile(const TableBuilder& builder, MiniFrad& table) {
    const std::string path = dir_.WriteFile("t.vorla", builder.FileBytes());
    return file_.Read(path) && table.Load(&file_, true);
  }
  // Declared before file_, so the folder outlives the stream that maps its file.
  testsupport::TempDir dir_;
  ByteStream file_{true};
};

TEST_F(TableFileTest, LoadByReferenceLeavesTheCellsInTheMappedFile) {
  MiniFrad table;
  ASSERT_TRUE(LoadFile(MixedTable(), table));
  EXPECT_TRUE(table.Loaded);
  EXPECT_TRUE(table.ReadOnly);
  EXPECT_EQ(table.Backing, MiniFrad::kStreamRecords);
  // A load by reference keeps no pointer to the stream; only the record buffers are used.
  EXPECT_EQ(table.Stream, nullptr);
  EXPECT_EQ(table.Name, "table");
  EXPECT_EQ(table.NbCols, 7);
  EXPECT_EQ(table.NbRows, 3);
  EXPECT_EQ(table.ColNames[4], "when");
  EXPECT_EQ(table.ColFormat[4].Code, "yyyy-mm-dd");
  EXPECT_EQ(table.ColFormat[1].DisplayName, "name");

  unsigned long tileSize = 0, mintSize = 0;
  const void* tile = file_.GetBufferPtr("cTile", tileSize);
  const void* mint = file_.GetBufferPtr("cMint", mintSize);
  EXPECT_EQ(static_cast<const void*>(table.cTile), tile);
  EXPECT_EQ(static_cast<const void*>(table.cMint), mint);
  EXPECT_EQ(table.cTileSize, tileSize);
  // 5 bytes: "ab", "" and "cde" back to back.
  EXPECT_EQ(table.cMintSize, 5u);

  std::string text;
  EXPECT_TRUE(table.ToString(1, 2, text));
  EXPECT_EQ(text, "cde");
  EXPECT_TRUE(table.ToString(4, 1, text));
  EXPECT_EQ(text, "1970-01-02");

  // Borrowed storage cannot be resized.
  EXPECT_FALSE(table.ResizeCTile(1));
  EXPECT_FALSE(table.ResizeCMint(1));
  EXPECT_EQ(table.cTileSize, tileSize);
  EXPECT_EQ(static_cast<const void*>(table.cTile), tile);
}

TEST(MiniFradTest, DerivedLayoutFollowsTheTypes) {
  ByteStream stream(false);
  MixedTable().AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  // id 4, name 10, gap 0, x 8, when 8, f 4, big 8
  EXPECT_EQ(table.ColStride, (std::vector<int32_t>{4, 10, 0, 8, 8, 4, 8}));
  // Each offset is the sum of the strides before that column, and the row size 42 is the sum of
  // all strides. A column's block starts at its offset times NbRows, so name's block starts at 4 *
  // 3 = 12.
  EXPECT_EQ(table.ColOffsets, (std::vector<int32_t>{0, 4, 14, 14, 22, 30, 34}));
  EXPECT_EQ(table.RowSize, 42);
  EXPECT_EQ(table.cTileSize, 3u * 42);
  // Fixed columns take the catalogue width; text columns keep their size.
  EXPECT_EQ(table.ColSizes, (std::vector<int32_t>{4, 4096, 0, 8, 8, 4, 8}));
  ASSERT_EQ(table.DateTimeSpecs.size(), 7u);
  // Only the date-time column gets a valid spec.
  EXPECT_TRUE(table.DateTimeSpecs[4].isValid);
  EXPECT_FALSE(table.DateTimeSpecs[0].isValid);
}

TEST(MiniFradTest, LoadByCopyOwnsItsCells) {
  MiniFrad table;
  {
    ByteStream stream(false);
    MixedTable().AddRecords(stream);
    // By copy, the cells live in the table's own buffers and outlive the stream's scope.
    ASSERT_TRUE(table.Load(&stream, false));
    EXPECT_EQ(table.Backing, MiniFrad::kOwnBuffers);
    EXPECT_FALSE(table.ReadOnly);
    unsigned long size = 0;
    EXPECT_NE(static_cast<const void*>(table.cTile), stream.GetBufferPtr("cTile", size));
  }
  // The stream is gone; the copy still renders.
  std::string text;
  EXPECT_TRUE(table.ToString(1, 0, text));
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(table.ToString(6, 2, text));
  EXPECT_EQ(text, "30");

  // Owned storage resizes to exactly the size asked for, keeping its bytes.
  ASSERT_TRUE(table.ResizeCMint(8));
  EXPECT_EQ(table.cMintSize, 8u);
  EXPECT_EQ(std::memcmp(table.cMint, "abcde", 5), 0);
  ASSERT_TRUE(table.ResizeCTile(table.cTileSize * 2));
  // Doubling keeps the 3 * 42 bytes and adds as many again.
  EXPECT_EQ(table.cTileSize, 2u * 3 * 42);
}

TEST(MiniFradTest, LoadInAContiguousStreamWorksInPlace) {
  // A stream pre-allocated without a path keeps its records in one buffer.
  ByteStream stream(false);
  ASSERT_TRUE(stream.PreAllocate({}, ""));
  ASSERT_EQ(stream.Mode, sm_buffer);
  MixedTable().AddRecords(stream);

  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, false));
  // Even without reference, cells in a contiguous buffer are used in place and stay writable, and
  // Stream records which stream holds them.
  EXPECT_EQ(table.Backing, MiniFrad::kStreamRecords);
  EXPECT_FALSE(table.ReadOnly);
  EXPECT_EQ(table.Stream, &stream);
  unsigned long size = 0;
  EXPECT_EQ(static_cast<const void*>(table.cTile), stream.GetBufferPtr("cTile", size));

  // Growing cMint may move the block: both pointers are taken again.
  ASSERT_TRUE(table.ResizeCMint(4096));
  EXPECT_EQ(table.cMintSize, 4096u);
  EXPECT_EQ(stream.GetRecordValueSize("cMint"), 4096u);
  EXPECT_EQ(static_cast<const void*>(table.cTile), stream.GetBufferPtr("cTile", size));
  EXPECT_EQ(static_cast<const void*>(table.cMint), stream.GetBufferPtr("cMint", size));
  std::string text;
  ASSERT_TRUE(table.ToString(1, 2, text));
  EXPECT_EQ(text, "cde");
}

TEST(MiniFradTest, RefusedResizeReportsFailureAndKeepsTheStorage) {
  // In a stream that stops taking writes, and in memory that cannot be had:
  // the resize fails and the table still addresses its old cells.
  ByteStream stream(false);
  ASSERT_TRUE(stream.PreAllocate({}, ""));
  MixedTable().AddRecords(stream);
  MiniFrad inStream;
  ASSERT_TRUE(inStream.Load(&stream, false));
  const uint64_t tileSize = inStream.cTileSize;
  stream.IsView = true;
  EXPECT_FALSE(inStream.ResizeCTile(tileSize * 2));
  EXPECT_FALSE(inStream.ResizeCMint(4096));
  unsigned long size = 0;
  EXPECT_EQ(inStream.cTileSize, tileSize);
  // After the refusals both pointers still match the stream's buffers, so every cell stays
  // readable.
  EXPECT_EQ(static_cast<const void*>(inStream.cTile), stream.GetBufferPtr("cTile", size));
  EXPECT_EQ(static_cast<const void*>(inStream.cMint), stream.GetBufferPtr("cMint", size));
  std::string text;
  ASSERT_TRUE(inStream.ToString(1, 2, text));
  EXPECT_EQ(text, "cde");

  // Skipping here keeps the stream checks above; only the memory half needs an allocator that
  // returns null.
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "allocator aborts instead of failing";
  ByteStream records(false);
  MixedTable().AddRecords(records);
  MiniFrad inMemory;
  ASSERT_TRUE(inMemory.Load(&records, false));
  ASSERT_EQ(inMemory.Backing, MiniFrad::kOwnBuffers);
  // About half of the address space cannot be allocated, so the old block and its size remain.
  EXPECT_FALSE(inMemory.ResizeCTile(~0ul >> 1));
  EXPECT_EQ(inMemory.cTileSize, tileSize);
  ASSERT_TRUE(inMemory.ToString(1, 2, text));
  EXPECT_EQ(text, "cde");
}

TEST(MiniFradTest, FormatsStoredAsAListOfCodes) {
  TableBuilder b(2);
  // FormatsAsList stores only the codes, so the formula and display name load empty. 1000000000 ns
  // is one second, which is still 01/01/1970.
  b.DateTime("d", {0, 1000000000}, "dd/mm/yyyy").Int32("n", {1, 2}).FormatsAsList();
  ByteStream stream(false);
  b.AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  ASSERT_EQ(table.ColFormat.size(), 2u);
  EXPECT_EQ(table.ColFormat[0].Code, "dd/mm/yyyy");
  EXPECT_TRUE(table.ColFormat[0].Formula.empty());
  EXPECT_TRUE(table.ColFormat[0].DisplayName.empty());
  std::string text;
  ASSERT_TRUE(table.ToString(0, 1, text));
  EXPECT_EQ(text, "01/01/1970");
}

TEST(MiniFradTest, MissingSizesAndFormatsAreFilledIn) {
  ByteStream stream(false);
  TableBuilder(2).Int32("a", {1, 2}).Text("t", {"x", "y"}).AddRecords(stream);
  // Load pads both short lists to the column count instead of refusing the table.
  stream.AddInt32Vector("ColSizes", {4});   // one entry short
  stream.AddStringVector("ColFormat", {});  // empty list
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  EXPECT_EQ(table.ColSizes.size(), 2u);
  EXPECT_EQ(table.ColFormat.size(), 2u);
}

TEST(MiniFradTest, AStreamWithoutRowsIsAValidEmptyTable) {
  ByteStream stream(false);
  TableBuilder(0).Int32("a", {}).Text("t", {}).AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  EXPECT_TRUE(table.Loaded);
  EXPECT_EQ(table.NbRows, 0);

  ByteStream bare(false);  // not even a "NbCols" record
  bare.AddInt64("NbRows", 0L);
  MiniFrad empty;
  // With no NbCols record the column count is zero, and the load still succeeds.
  EXPECT_TRUE(empty.Load(&bare, true));
  EXPECT_EQ(empty.NbCols, 0);
}

// Damage applied to a good table stream after its records were written.
struct Damage {
  const char* what;
  // Captureless lambdas convert to this function pointer, so the cases can sit in a plain array.
  void (*apply)(ByteStream&);
};

void PutTile(ByteStream& s, const std::string& tile) {
  s.AddBuffer("cTile", tile.data(), tile.size());
}

// A good one-column text table of two rows whose slots we can rewrite.
std::string TextTile(uint64_t offset0, uint16_t length0, uint64_t offset1, uint16_t length1) {
  // Two rows of one text column: the offsets fill bytes 0 to 15 and the lengths bytes 16 to 19.
  // With cMint holding "ab", TextTile(0, 1, 1, 1) is the good layout.
  std::string tile(20, '\0');
  std::memcpy(&tile[0], &offset0, 8);
  std::memcpy(&tile[8], &offset1, 8);
  std::memcpy(&tile[16], &length0, 2);
  std::memcpy(&tile[18], &length1, 2);
  return tile;
}

TEST(MiniFradTest, RefusesInconsistentTablesAndLeavesTheTableEmpty) {
  // Each case damages one record of a good two-row text table whose cMint is "ab". (0, 1, 1, 2)
  // makes the second text end at byte 3, and an offset of ~0 plus 2 wraps around.
  const Damage cases[] = {
      {"no cTile", [](ByteStream& s) { s.AddBuffer("cTile", nullptr, 0); }},
      {"cTile one byte short", [](ByteStream& s) { PutTile(s, TextTile(0, 1, 1, 1).substr(0, 19)); }},
      {"cTile one byte long", [](ByteStream& s) { PutTile(s, TextTile(0, 1, 1, 1) + "x"); }},
      {"last text past cMint", [](ByteStream& s) { PutTile(s, TextTile(0, 1, 1, 2)); }},
      {"text offset wraps", [](ByteStream& s) { PutTile(s, TextTile(0, 1, ~0ull, 2)); }},
      {"ColNames short", [](ByteStream& s) { s.AddStringVector("ColNames", {}); }},
      {"ColNames long",
       [](ByteStream& s) {
         s.AddStringVector("ColNames", {"a", "b"});
       }},
      {"ColTypes missing entry", [](ByteStream& s) { s.AddInt32Vector("ColTypes", {}); }},
      {"type code 21", [](ByteStream& s) { s.AddInt32Vector("ColTypes", {21}); }},
      {"type code -1", [](ByteStream& s) { s.AddInt32Vector("ColTypes", {-1}); }},
      {"negative NbRows", [](ByteStream& s) { s.AddInt64("NbRows", -2L); }},
      {"negative NbCols", [](ByteStream& s) { s.AddInt64("NbCols", -1L); }},
      {"huge NbCols", [](ByteStream& s) { s.AddInt64("NbCols", std::numeric_limits<long>::max()); }},
      {"only classless columns",
       [](ByteStream& s) {
         // Type 1 is classless with zero width, so a zero-byte cTile matches the layout, yet the
         // load is still refused.
         s.AddInt32Vector("ColTypes", {1});
         PutTile(s, "");
       }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    ByteStream stream(false);
    TableBuilder(2).Text("t", {"a", "b"}).AddRecords(stream);
    d.apply(stream);
    // Both load modes must fail the same way and leave the table cleared.
    for (bool reference : {true, false}) {
      MiniFrad table;
      EXPECT_FALSE(table.Load(&stream, reference));
      EXPECT_FALSE(table.Loaded);
      EXPECT_EQ(table.Backing, MiniFrad::kNowhere);
      EXPECT_EQ(table.cTile, nullptr);
      EXPECT_EQ(table.NbCols, 0);
      EXPECT_TRUE(table.ColNames.empty());
    }
  }
}

TEST(MiniFradTest, RefusesARowCountWhoseTileSizeWraps) {
  ByteStream stream(false);
  TableBuilder(2).Double("d", {1, 2}).AddRecords(stream);
  // 2^61 + 2 rows of 8 bytes wrap to 16 bytes, the size of cTile.
  stream.AddInt64("NbRows", (1L << 61) + 2);
  MiniFrad table;
  EXPECT_FALSE(table.Load(&stream, true));
  EXPECT_EQ(table.NbRows, 0);
}

TEST(MiniFradTest, NullStreamClearsALoadedTable) {
  ByteStream stream(false);
  MixedTable().AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  EXPECT_FALSE(table.Load(nullptr, true));
  EXPECT_FALSE(table.Loaded);
  EXPECT_EQ(table.NbCols, 0);
}

TEST(MiniFradTest, EmptyCMintPassesWhateverTheSlotsHold) {
  ByteStream stream(false);
  TableBuilder(2).Text("t", {"", ""}).AddRecords(stream);
  // The slots point far past an empty cMint, and Load does not check them in that case.
  PutTile(stream, TextTile(7, 3, 9, 4));
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  // ...but no cell reads outside cMint.
  std::string text;
  EXPECT_FALSE(table.ToString(0, 0, text));
  EXPECT_EQ(text, "");
}

TEST(MiniFradTest, MovingLeavesTheSourceEmptyAndReloadable) {
  ByteStream stream(false);
  MixedTable().AddRecords(stream);
  MiniFrad a;
  ASSERT_TRUE(a.Load(&stream, false));
  // Move construction takes the cells and leaves the source cleared.
  MiniFrad b(std::move(a));
  EXPECT_FALSE(a.Loaded);
  EXPECT_EQ(a.cTile, nullptr);
  EXPECT_EQ(a.NbCols, 0);
  EXPECT_TRUE(a.ColNames.empty());
  std::string text;
  ASSERT_TRUE(b.ToString(1, 2, text));
  EXPECT_EQ(text, "cde");

  MiniFrad c;
  c = std::move(b);
  // Move assignment also leaves the source with no backing.
  EXPECT_EQ(b.Backing, MiniFrad::kNowhere);
  ASSERT_TRUE(c.ToString(3, 1, text));
  EXPECT_EQ(text, "1.5");

  // The moved-from table can load again.
  ASSERT_TRUE(a.Load(&stream, true));
  EXPECT_EQ(a.NbRows, 3);
}

TEST(MiniFradTest, ClearFreesNothingOfTheStream) {
  ByteStream stream(false);
  MixedTable().AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  // Clear drops only the table's view of the borrowed records; the stream's 126-byte cTile stays.
  table.Clear();
  EXPECT_EQ(table.Backing, MiniFrad::kNowhere);
  unsigned long size = 0;
  EXPECT_NE(stream.GetBufferPtr("cTile", size), nullptr);
  EXPECT_EQ(size, 3u * 42);
  EXPECT_FALSE(table.ResizeCTile(8));  // nowhere to grow
}

TEST(MiniFradTest, ValidateWithoutDataChecksOnlyTheShape) {
  ByteStream stream(false);
  MixedTable().AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  // Dropping cTile breaks only the data check; a short ColFormat breaks the shape check.
  table.cTile = nullptr;
  EXPECT_TRUE(table.Validate(false));
  EXPECT_FALSE(table.Validate(true));
  table.ColFormat.pop_back();
  EXPECT_FALSE(table.Validate(false));
}

TEST(MiniFradTest, CMintRangeOfARowRange) {
  ByteStream stream(false);
  TableBuilder(3).Int32("n", {1, 2, 3}).Text("t", {"ab", "", "cde"}).AddRecords(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  using Range = std::pair<uint64_t, uint64_t>;
  // The texts ab, "" and cde sit at offsets 0, 2, 2 with lengths 2, 0, 3. A range is a start and
  // an end offset, so all rows give 0 to 5 and rows 1 to 2 give 2 to 5.
  EXPECT_EQ(table.GetCMintRange(1), Range(0, 5));
  EXPECT_EQ(table.GetCMintRange(1, 2, 1), Range(2, 5));   // rows in either order
  // Rows -4 to 0 clamp to row 0 alone, covering "ab" from 0 to 2.
  EXPECT_EQ(table.GetCMintRange(1, -4, 0), Range(0, 2));  // clamped to the rows
  EXPECT_EQ(table.GetCMintRange(1, 1, 99), Range(2, 5));
  EXPECT_EQ(table.GetCMintRange(1, 5, 9), Range(0, 0));  // wholly outside
  EXPECT_EQ(table.GetCMintRange(1, -9, -5), Range(0, 0));
  EXPECT_EQ(table.GetCMintRange(0), Range(0, 0));  // not a text column
  EXPECT_EQ(table.GetCMintRange(2), Range(0, 0));  // outside the table
}

TEST(MiniFradTest, MemCpyCopiesExactlyTheLength) {
  unsigned char dst[4] = {9, 9, 9, 9};
  const unsigned char src[4] = {1, 2, 3, 4};
  // A length of 2 copies src[0] and src[1]; the bytes of dst after them keep their 9.
  MiniFrad::MemCpy(dst, src, 2, 0);
  EXPECT_EQ(dst[1], 2);
  EXPECT_EQ(dst[2], 9);
  MiniFrad::MemCpy(nullptr, nullptr, 0, 0);  // nothing to copy
}

}  // namespace
