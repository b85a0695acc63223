/*
 * Exercises how a MiniFrad table keeps its cells, either in owned memory buffers or in a pair of
 * mapped files named after the table: cTile holds fixed-size cell slots and cMint holds the bytes
 * of text cells. Helpers write raw slots through GetCTilePtr and lay out a text column as an
 * 8-byte cMint offset plus a 2-byte length, then read cells back through ToString. The
 * parameterised StorageTest runs the same grow and shrink checks once per backing and compares the
 * cTile file with the table's bytes. Other suites cover New, Set, Rename and GenerateCopy, and
 * cases where files cannot grow, be mapped or be moved; a table left without storage must count no
 * rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/alloc_failure.h"
#include "testing/capture.h"
#include "testing/file_size_limit.h"
#include "testing/table_builder.h"
#include "testing/table_compare.h"
#include "testing/table_round_trip.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileSizeLimit;
using testsupport::TableBuilder;

// A size of zero yields an empty string without reading cTile, which may be null at that point.
std::string TileBytes(const MiniFrad& t) {
  return t.cTileSize == 0 ? std::string() : std::string(reinterpret_cast<const char*>(t.cTile), t.cTileSize);
}
std::string MintBytes(const MiniFrad& t) {
  return t.cMintSize == 0 ? std::string() : std::string(reinterpret_cast<const char*>(t.cMint), t.cMintSize);
}

// Copies the raw bytes of value into slot 0 of the cell, so T's size should match the column's
// slot width, such as int32_t for an INT column. A failed ASSERT returns only from this helper, so
// callers check the table afterwards.
template <typename T>
void PutCell(MiniFrad& t, long row, long col, T value) {
  unsigned char* cell = t.GetCTilePtr(row, col, 0);
  ASSERT_NE(cell, nullptr);
  std::memcpy(cell, &value, sizeof value);
}

// Makes cMint hold exactly the texts of the one text column `col`, in row order.
void PutTexts(MiniFrad& t, long col, const std::vector<std::string>& texts) {
  // Each row needs one text, so the rows must already exist through Set or IncreaseRows.
  ASSERT_EQ(texts.size(), static_cast<size_t>(t.NbRows));
  uint64_t at = 0;
  size_t total = 0;
  for (const std::string& s : texts) total += s.size();
  // cMint is sized once, to the sum of the lengths, before any cell points into it: {"ab", "",
  // "cde"} gives 5 bytes.
  ASSERT_TRUE(t.ResizeCMint(total));
  for (size_t r = 0; r < texts.size(); ++r) {
    // Slot 0 gets the running offset and slot 1 gets the 16-bit length, so the example gives
    // offsets 0, 2, 2 and lengths 2, 0, 3.
    const auto length = static_cast<uint16_t>(texts[r].size());
    PutCell<uint64_t>(t, static_cast<long>(r), col, at);
    std::memcpy(t.GetCTilePtr(static_cast<long>(r), col, 1), &length, sizeof length);
    // An empty text copies nothing, so a column of empty texts never writes through cMint.
    if (length != 0) std::memcpy(t.cMint + at, texts[r].data(), length);
    at += length;
  }
}

// Renders every row of one column. A failing row is reported with its number but still adds
// whatever ToString left in s, so positions stay aligned with rows.
std::vector<std::string> ColumnText(const MiniFrad& t, long col) {
  std::vector<std::string> out;
  for (long r = 0; r < t.NbRows; ++r) {
    std::string s;
    EXPECT_TRUE(t.ToString(col, r, s)) << "row " << r;
    out.push_back(s);
  }
  return out;
}

// Three rows of an INT, a TEXT and a DOUBLE column.
void FillMixed(MiniFrad& t) {
  // Type codes 2, 6 and 5 give the INT, TEXT and DOUBLE columns. The row-count ASSERT catches a
  // Set that refused the layout.
  t.Set(3, {"id", "name", "x"}, {2, 6, 5}, {});
  ASSERT_EQ(t.NbRows, 3);
  for (int r = 0; r < 3; ++r) {
    PutCell<int32_t>(t, r, 0, 10 + r);
    // Row r gets id 10 + r and x 0.5 + r, so the rows read 10/0.5, 11/1.5 and 12/2.5.
    PutCell<double>(t, r, 2, 0.5 + r);
  }
  PutTexts(t, 1, {"ab", "", "cde"});
}

enum class Where { kMemory, kFiles };

// A table started in memory or in files in a temporary folder.
class StorageTest : public ::testing::TestWithParam<Where> {
 protected:
  // An empty path starts the table in owned buffers. The temporary folder's path makes New create
  // name.cTile and name.cMint there. The ASSERT records a fatal failure if the expected backing
  // was not reached.
  void Start(MiniFrad& t, const std::string& name = "t") {
    t.New(name, GetParam() == Where::kFiles ? dir_.Path().string() : "");
    ASSERT_EQ(t.Backing, GetParam() == Where::kFiles ? MiniFrad::kFiles : MiniFrad::kOwnBuffers);
  }
  // The cTile file on disk must hold exactly the table's cTile bytes.
  void ExpectFileHoldsTile(const MiniFrad& t, const std::string& name = "t") {
    if (GetParam() == Where::kFiles) {
      // The whole file is compared, so bytes left past the table's size after a grow or shrink
      // would show up as a mismatch.
      EXPECT_EQ(testsupport::ReadFile(dir_.File(name + ".cTile")), TileBytes(t));
    }
  }
  // Shared by Start and ExpectFileHoldsTile so that both use the same folder.
  testsupport::TempDir dir_;
};

// Runs each StorageTest twice, once under a name ending in Memory and once under a name ending in
// Files.
INSTANTIATE_TEST_SUITE_P(Backings, StorageTest, ::testing::Values(Where::kMemory, Where::kFiles),
                         [](const auto& info) { return info.param == Where::kFiles ? "Files" : "Memory"; });

TEST(MiniFradNewTest, NewStartsAnEmptyMemoryTableAndClearsALoadedOne) {
  // Loads by copy first, so New has real columns, cells and a Path to drop.
  ByteStream stream(false);
  TableBuilder(2).Int32("a", {1, 2}).Text("b", {"x", "y"}).AddRecords(stream);
  MiniFrad t;
  ASSERT_TRUE(t.Load(&stream, false));
  t.Path = "old/path";
  t.New("fresh");
  EXPECT_TRUE(t.Loaded);
  EXPECT_FALSE(t.ReadOnly);
  EXPECT_EQ(t.Backing, MiniFrad::kOwnBuffers);
  EXPECT_EQ(t.Name, "fresh");
  EXPECT_EQ(t.Path, "");  // cleared with the loaded table
  EXPECT_EQ(t.NbCols, 0);
  EXPECT_EQ(t.NbRows, 0);
  EXPECT_TRUE(t.ColNames.empty());
  EXPECT_EQ(t.cTileSize, 0u);
  EXPECT_EQ(t.cMintSize, 0u);

  // A table's own name can be passed back in.
  t.New(t.Name);
  EXPECT_EQ(t.Name, "fresh");
}

TEST(MiniFradNewTest, NewWithAPathPicksFilesOnlyForAnExistingPath) {
  testsupport::TempDir dir;
  const std::string existingDir = dir.Path().string();
  const std::string missing = dir.File("no-such-folder");
  const std::string regularFile = dir.WriteFile("plain", "x");
  struct Case {
    const char* label;
    std::string path;
    int32_t backing;
    std::string expectedPath;
  };
  // Only an existing folder gives file backing. An empty path keeps the earlier Path. A missing
  // path or a regular file is stored as Path, but the table still starts in memory.
  const Case cases[] = {
      {"empty path keeps Path", "", MiniFrad::kOwnBuffers, "kept"},
      {"missing path", missing, MiniFrad::kOwnBuffers, missing},
      {"existing folder", existingDir, MiniFrad::kFiles, existingDir},
      // It exists, but no file can be made under a regular file.
      {"regular file", regularFile, MiniFrad::kOwnBuffers, regularFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MiniFrad t;
    t.Path = "kept";
    // Keeps the failure messages of the file cases out of the test log.
    testsupport::CaptureOutput([&] { t.New("tab", c.path); });
    EXPECT_TRUE(t.Loaded);
    EXPECT_EQ(t.Name, "tab");
    EXPECT_EQ(t.Backing, c.backing);
    EXPECT_EQ(t.Path, c.expectedPath);
    if (c.backing == MiniFrad::kFiles) {
      // Newly created files hold one byte each, and cTile and cMint point at the mapped data, not
      // at separate buffers.
      EXPECT_EQ(t.cTileSize, 1u);
      EXPECT_EQ(t.cMintSize, 1u);
      EXPECT_EQ(static_cast<void*>(t.cTile), static_cast<void*>(t.cTileFile.Data));
      EXPECT_EQ(static_cast<void*>(t.cMint), static_cast<void*>(t.cMintFile.Data));
      EXPECT_EQ(fs::file_size(dir.File("tab.cTile")), 1u);
      EXPECT_EQ(fs::file_size(dir.File("tab.cMint")), 1u);
    } else {
      EXPECT_EQ(t.cTileSize, 0u);
      EXPECT_EQ(t.cMintSize, 0u);
    }
  }
}

TEST(MiniFradNewTest, AFailedFileCreationIsReportedByTheBackendOnly) {
  testsupport::TempDir dir;
  MiniFrad t;
  // No file can be created under a regular file. The message goes only to the error stream, with
  // the MMFile prefix, and standard output stays empty.
  const auto captured = testsupport::CaptureOutput([&] { t.New("tab", dir.WriteFile("plain", "x")); });
  EXPECT_EQ(captured.out, "");
  EXPECT_NE(captured.err.find("MMFile - "), std::string::npos);
}

TEST(MiniFradSetTest, SetDefinesColumnsAndSizesTheCellBlock) {
  MiniFrad t;
  t.Name = "named";
  // Three names but two types: the column count follows the shorter list, so "c" is dropped.
  t.Set(5, {"a", "b", "c"}, {6, 3}, {});
  // Not loaded before: Set started the table in memory under its own name.
  EXPECT_TRUE(t.Loaded);
  EXPECT_EQ(t.Backing, MiniFrad::kOwnBuffers);
  EXPECT_EQ(t.Name, "named");
  EXPECT_EQ(t.NbCols, 2);
  EXPECT_EQ(t.NbRows, 5);
  EXPECT_EQ(t.ColNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.ColTypes, (std::vector<int32_t>{6, 3}));
  // The text column keeps the padding size 4; the INT64 column takes its width.
  EXPECT_EQ(t.ColSizes, (std::vector<int32_t>{4, 8}));
  ASSERT_EQ(t.ColFormat.size(), 2u);
  EXPECT_EQ(t.ColFormat[0].Code, "");
  // Each row takes 10 bytes for the text slots (an 8-byte offset plus a 2-byte length) and 8 for
  // the INT64, which is 18; five rows give 90.
  EXPECT_EQ(t.RowSize, 18);
  EXPECT_EQ(t.cTileSize, 5u * 18);
  EXPECT_TRUE(t.Validate(false));

  // Given sizes are cut to the column count; the cMint heap is left alone.
  ASSERT_TRUE(t.ResizeCMint(7));
  // Now there are three types and two names, which still gives two columns. Two text columns take
  // 20 bytes a row.
  t.Set(2, {"p", "q"}, {6, 6, 2}, {100, 200, 300});
  EXPECT_EQ(t.NbCols, 2);
  EXPECT_EQ(t.ColTypes.size(), 2u);
  EXPECT_EQ(t.ColSizes, (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(t.cTileSize, 2u * 20);
  EXPECT_EQ(t.cMintSize, 7u);
}

TEST(MiniFradSetTest, SetStartsAnUnloadedTableInItsOwnPath) {
  testsupport::TempDir dir;
  MiniFrad t;
  t.Name = "disk";
  t.Path = dir.Path().string();
  // One INT64 column of four rows takes 4 * 8 = 32 bytes, and they go straight into disk.cTile.
  t.Set(4, {"v"}, {3}, {});
  EXPECT_EQ(t.Backing, MiniFrad::kFiles);
  EXPECT_EQ(t.NbRows, 4);
  EXPECT_EQ(t.cTileSize, 32u);
  EXPECT_EQ(fs::file_size(dir.File("disk.cTile")), 32u);
}

TEST(MiniFradSetTest, SetRefusesWhatItCannotLayOutAndChangesNothing) {
  struct Case {
    const char* label;
    int64_t rows;
    std::vector<int32_t> types;
  };
  // Each case must leave the earlier table untouched: one INT column, two rows, 8 cell bytes. In
  // the wrap case, max / 2 rows of two INT64 columns would need about 16 * 2^62 bytes, which is
  // past 64 bits.
  const Case cases[] = {
      {"negative rows", -1, {2}},
      {"type code past the catalogue", 1, {2, kColumnTypeCount}},
      {"negative type code", 1, {-1}},
      {"cell block size wraps", std::numeric_limits<int64_t>::max() / 2, {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MiniFrad t;
    t.Set(2, {"keep"}, {2}, {});
    ASSERT_EQ(t.cTileSize, 8u);
    t.Set(c.rows, {"x", "y"}, c.types, {});
    EXPECT_EQ(t.NbRows, 2);
    EXPECT_EQ(t.ColNames, (std::vector<std::string>{"keep"}));
    EXPECT_EQ(t.cTileSize, 8u);
  }
}

TEST(MiniFradSetTest, ReadOnlyTableRefusesEveryResizingOperation) {
  ByteStream stream(false);
  TableBuilder(2).Int32("a", {1, 2}).Text("b", {"x", "yz"}).AddRecords(stream);
  MiniFrad t;
  // Loaded by reference, the table borrows the stream's records and is read-only.
  ASSERT_TRUE(t.Load(&stream, true));
  const std::string before = TileBytes(t);
  EXPECT_FALSE(t.IncreaseRows(1));
  EXPECT_FALSE(t.DecreaseRows(1));
  // Even a decrease past the row count is refused rather than emptying the table.
  EXPECT_FALSE(t.DecreaseRows(5));
  // Set is ignored as well, so rows, columns and cells stay as they were.
  t.Set(9, {"z"}, {3}, {});
  EXPECT_EQ(t.NbRows, 2);
  EXPECT_EQ(t.NbCols, 2);
  EXPECT_EQ(TileBytes(t), before);
  EXPECT_EQ(ColumnText(t, 1), (std::vector<std::string>{"x", "yz"}));
}

// Two rows, an INT column at offset 0 and a TEXT column at offset 4: growing
// to five rows moves the text lengths from byte 24 to 60 and the text offsets
// from byte 8 to 20, and leaves the INT cells in place.
TEST_P(StorageTest, IncreaseRowsMovesEachBlockToItsNewPlace) {
  MiniFrad t;
  Start(t);
  t.Set(2, {"i", "s"}, {2, 6}, {});
  ASSERT_EQ(t.cTileSize, 28u);
  // Numbers the bytes 1 to 28 so that each block's old position can be traced after the move.
  for (int b = 0; b < 28; ++b) t.cTile[b] = static_cast<unsigned char>(b + 1);
  const std::string old = TileBytes(t);

  ASSERT_TRUE(t.IncreaseRows(3));
  EXPECT_EQ(t.NbRows, 5);
  ASSERT_EQ(t.cTileSize, 70u);
  const std::string now = TileBytes(t);
  // Each block starts at its per-row offset times the row count: the offsets at 4 * 5 = 20 and the
  // lengths at (4 + 8) * 5 = 60. Bytes between the blocks are new and are not checked.
  EXPECT_EQ(now.substr(0, 8), old.substr(0, 8));
  EXPECT_EQ(now.substr(20, 16), old.substr(8, 16));
  EXPECT_EQ(now.substr(60, 4), old.substr(24, 4));
  EXPECT_TRUE(t.Validate(false));
  ExpectFileHoldsTile(t);
}

TEST_P(StorageTest, RowsAddedToAFilledTableKeepTheOldCells) {
  MiniFrad t;
  Start(t);
  FillMixed(t);
  // New rows come after the old ones, so rows 0 to 2 keep their values and rows 3 and 4 are filled
  // here.
  ASSERT_TRUE(t.IncreaseRows(2));
  ASSERT_EQ(t.NbRows, 5);
  PutCell<int32_t>(t, 3, 0, 13);
  PutCell<int32_t>(t, 4, 0, 14);
  PutCell<double>(t, 3, 2, 3.5);
  PutCell<double>(t, 4, 2, 4.5);
  PutCell<uint64_t>(t, 3, 1, 0);
  PutCell<uint64_t>(t, 4, 1, 0);
  // The length slots of rows 3 and 4 sit next to each other in the length block, so 4 bytes clear
  // both.
  std::memset(t.GetCTilePtr(3, 1, 1), 0, 4);  // two empty texts
  EXPECT_EQ(ColumnText(t, 0), (std::vector<std::string>{"10", "11", "12", "13", "14"}));
  EXPECT_EQ(ColumnText(t, 1), (std::vector<std::string>{"ab", "", "cde", "", ""}));
  EXPECT_EQ(ColumnText(t, 2), (std::vector<std::string>{"0.5", "1.5", "2.5", "3.5", "4.5"}));
  // Validate(true) checks the cells as well as the shape.
  EXPECT_TRUE(t.Validate(true));
  ExpectFileHoldsTile(t);
  if (GetParam() == Where::kFiles) {
    // Growing does not touch cMint, so the file still holds exactly the three texts.
    EXPECT_EQ(testsupport::ReadFile(dir_.File("t.cMint")), "abcde");
  }
}

TEST_P(StorageTest, DecreaseRowsKeepsTheFirstRowsOfEveryColumn) {
  MiniFrad t;
  Start(t);
  FillMixed(t);
  const std::string heap = MintBytes(t);

  const std::string before = TileBytes(t);
  // A decrease of zero is accepted and changes no byte.
  ASSERT_TRUE(t.DecreaseRows(0));
  EXPECT_EQ(t.NbRows, 3);
  EXPECT_EQ(TileBytes(t), before);

  ASSERT_TRUE(t.DecreaseRows(1));
  EXPECT_EQ(t.NbRows, 2);
  // Row 2 is dropped from every column block, and the block shrinks to the size of two rows.
  EXPECT_EQ(t.cTileSize, 2u * t.RowSize);
  EXPECT_EQ(ColumnText(t, 0), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(ColumnText(t, 1), (std::vector<std::string>{"ab", ""}));
  EXPECT_EQ(ColumnText(t, 2), (std::vector<std::string>{"0.5", "1.5"}));
  // The removed row's text stays in the heap, unreferenced.
  EXPECT_EQ(MintBytes(t), heap);
  EXPECT_TRUE(t.Validate(true));
  ExpectFileHoldsTile(t);
}

TEST_P(StorageTest, DecreaseRowsByAllOrMoreEmptiesTheCellBlock) {
  // Removing exactly all rows, one row more, or far more all end at zero rows, and the columns are
  // kept.
  for (int64_t k : {3, 4, 1000}) {
    SCOPED_TRACE(k);
    MiniFrad t;
    Start(t);
    FillMixed(t);
    ASSERT_TRUE(t.DecreaseRows(k));
    EXPECT_EQ(t.NbRows, 0);
    EXPECT_EQ(t.NbCols, 3);
    // In files the cTile file is recreated with its one byte.
    EXPECT_EQ(t.cTileSize, GetParam() == Where::kFiles ? 1u : 0u);
    // cMint keeps its 5 bytes of text even with no rows left.
    EXPECT_EQ(t.cMintSize, 5u);
    ExpectFileHoldsTile(t);

    // Growing again sizes the block for the rows alone: no byte of the empty
    // file is carried along.
    ASSERT_TRUE(t.IncreaseRows(1));
    EXPECT_EQ(t.cTileSize, static_cast<uint64_t>(t.RowSize));
    EXPECT_TRUE(t.Validate(false));
  }
}

TEST_P(StorageTest, BadCountsAreRefusedWithNothingChanged) {
  MiniFrad t;
  Start(t);
  FillMixed(t);
  const std::string before = TileBytes(t);
  struct Case {
    const char* label;
    bool (MiniFrad::*op)(int64_t);
    int64_t count;
  };
  // In the two overflow cases, 3 + INT64_MAX cannot be counted as a row total, and INT64_MAX / 4
  // rows of 22 bytes (4 + 10 + 8) need more than 64 bits.
  const Case cases[] = {
      {"negative increase", &MiniFrad::IncreaseRows, -1},
      {"negative decrease", &MiniFrad::DecreaseRows, -2},
      {"row count overflows", &MiniFrad::IncreaseRows, std::numeric_limits<int64_t>::max()},
      {"cell block size wraps", &MiniFrad::IncreaseRows, std::numeric_limits<int64_t>::max() / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Calls through the member pointer. Every case runs on the same table, so a partial change
    // would also show in the cases after it.
    EXPECT_FALSE((t.*c.op)(c.count));
    EXPECT_EQ(t.NbRows, 3);
    EXPECT_EQ(TileBytes(t), before);
  }
}

TEST(MiniFradRowsTest, ATableWithoutStorageCannotGrow) {
  MiniFrad t;
  // The table was never started by New, Set or Load, so it has no storage to grow.
  EXPECT_FALSE(t.IncreaseRows(1));
  EXPECT_EQ(t.NbRows, 0);
}

TEST(MiniFradRowsTest, FileThatCannotGrowLeavesRowsAndCellsAsTheyWere) {
  testsupport::TempDir dir;
  MiniFrad t;
  t.New("t", dir.Path().string());
  FillMixed(t);
  const std::string before = TileBytes(t);
  bool grown = true;
  const auto captured = testsupport::CaptureOutput([&] {
    // The limit object lives only inside the lambda. 10003 rows of 22 bytes need far more than
    // 4096 bytes, so the captured error names ftruncate.
    FileSizeLimit limit(4096);
    grown = t.IncreaseRows(10000);
  });
  EXPECT_FALSE(grown);
  EXPECT_NE(captured.err.find("ftruncate"), std::string::npos);
  EXPECT_EQ(t.NbRows, 3);
  EXPECT_EQ(TileBytes(t), before);
  EXPECT_EQ(ColumnText(t, 1), (std::vector<std::string>{"ab", "", "cde"}));
}

TEST(MiniFradRowsTest, AFileThatGrowsButCannotBeRemappedClaimsNoRows) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "sanitizers need the address space";
  testsupport::TempDir dir;
  MiniFrad t;
  t.New("t", dir.Path().string());
  FillMixed(t);
  // Each check inside the 64 MiB address-space limit returns its own code, so a nonzero status
  // names the first check that failed.
  const int status = testsupport::RunWithAddressSpaceLimit(64ull << 20, [&] {
    bool grown = true;
    const auto got = testsupport::CaptureOutput([&] {
      grown = t.IncreaseRows((256 << 20) / t.RowSize);  // a sparse file, too big to map
    });
    if (grown) return 1;
    if (got.err.find("mremap") == std::string::npos) return 2;
    // The block is gone: no rows may be counted in it.
    if (t.cTile != nullptr || t.NbRows != 0) return 3;
    std::string text;
    return t.ToString(0, 0, text) ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(MiniFradRowsTest, EmptyingAFileThatCannotBeRecreatedClaimsNoRows) {
  testsupport::TempDir dir;
  const fs::path folder = dir.Path() / "gone";
  fs::create_directory(folder);
  MiniFrad t;
  t.New("t", folder.string());
  FillMixed(t);
  // With the folder gone, the emptied cTile file cannot be created again.
  fs::remove_all(folder);
  bool emptied = true;
  testsupport::CaptureOutput([&] { emptied = t.DecreaseRows(3); });
  EXPECT_FALSE(emptied);
  // The block is gone with the file: no rows may be counted in it.
  EXPECT_EQ(t.NbRows, 0);
  EXPECT_EQ(t.cTile, nullptr);
  EXPECT_TRUE(t.Validate(false));
  // cTile is gone, so growing has no storage and fails without counting rows.
  EXPECT_FALSE(t.IncreaseRows(1));
  EXPECT_EQ(t.NbRows, 0);
}

TEST(MiniFradRenameTest, RenamingAMemoryTableChangesOnlyItsNameAndPath) {
  testsupport::TempDir dir;
  MiniFrad t;
  t.New("before");
  FillMixed(t);
  const std::string tile = TileBytes(t);
  // The new path is an existing folder, yet a memory table writes no files there.
  t.Rename("after", dir.Path().string());
  EXPECT_EQ(t.Name, "after");
  EXPECT_EQ(t.Path, dir.Path().string());
  EXPECT_EQ(t.Backing, MiniFrad::kOwnBuffers);
  EXPECT_EQ(TileBytes(t), tile);
  EXPECT_EQ(t.NbRows, 3);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(MiniFradRenameTest, RenamingABorrowedTableDoesNothing) {
  ByteStream stream(false);
  TableBuilder(1).Int32("a", {7}).AddRecords(stream);
  MiniFrad t;
  ASSERT_TRUE(t.Load(&stream, true));
  t.Rename("other", "/elsewhere");
  EXPECT_EQ(t.Name, "table");
  EXPECT_EQ(t.Path, "");
  EXPECT_EQ(t.NbRows, 1);
}

// Cells whose first bytes read like a UTF-8 byte-order mark, in both files.
void FillMarkLike(MiniFrad& t) {
  t.Set(2, {"n", "s"}, {2, 6}, {});
  ASSERT_EQ(t.NbRows, 2);
  PutCell<int32_t>(t, 0, 0, 0x41BFBBEF);  // bytes EF BB BF 41
  PutCell<int32_t>(t, 1, 0, 5);
  // The text also starts with the three mark bytes, so both files begin with EF.
  PutTexts(t, 1,
           {"\xEF\xBB\xBF"
            "abc",
            "z"});
}

TEST(MiniFradRenameTest, RenamingMovesBothFilesAndKeepsEveryByte) {
  testsupport::TempDir dir;
  const fs::path from = dir.Path() / "from";
  const fs::path to = dir.Path() / "to";
  fs::create_directory(from);
  fs::create_directory(to);
  MiniFrad t;
  t.New("old", from.string());
  FillMarkLike(t);
  ASSERT_EQ(t.cTile[0], 0xEF);
  ASSERT_EQ(t.cMint[0], 0xEF);
  const std::string tile = TileBytes(t);
  const std::string mint = MintBytes(t);

  t.Rename("new", to.string());
  EXPECT_EQ(t.Name, "new");
  EXPECT_EQ(t.Path, to.string());
  EXPECT_EQ(t.Backing, MiniFrad::kFiles);
  // Both files have moved, and nothing is left under the old name.
  EXPECT_FALSE(fs::exists(from / "old.cTile"));
  EXPECT_FALSE(fs::exists(from / "old.cMint"));
  EXPECT_EQ(testsupport::ReadFile((to / "new.cTile").string()), tile);
  EXPECT_EQ(testsupport::ReadFile((to / "new.cMint").string()), mint);
  // Taken whole: the mark-like first bytes are cells, not skipped.
  EXPECT_EQ(TileBytes(t), tile);
  EXPECT_EQ(MintBytes(t), mint);
  // The INT cell reads as the decimal of 0x41BFBBEF, which shows that all four bytes survived the
  // move.
  EXPECT_EQ(ColumnText(t, 0), (std::vector<std::string>{"1103084527", "5"}));
  EXPECT_EQ(ColumnText(t, 1), (std::vector<std::string>{"\xEF\xBB\xBF"
                                                        "abc",
                                                        "z"}));

  // Still file-backed and writable: growing reaches the moved file.
  ASSERT_TRUE(t.IncreaseRows(1));
  // Three rows of 14 bytes (4 for the INT, 10 for the TEXT) are written to the moved file.
  EXPECT_EQ(fs::file_size(to / "new.cTile"), 3u * t.RowSize);
  EXPECT_EQ(testsupport::ReadFile((to / "new.cTile").string()), TileBytes(t));
}

TEST(MiniFradRenameTest, ANameTakenFromTheTableItselfIsKept) {
  testsupport::TempDir dir;
  MiniFrad t;
  t.New("same", dir.Path().string());
  FillMarkLike(t);
  const std::string tile = TileBytes(t);
  // Both arguments refer to the table's own members, and Rename must keep them usable while it
  // changes Name and Path.
  t.Rename(t.Name, t.Path);
  EXPECT_EQ(t.Name, "same");
  EXPECT_EQ(t.Backing, MiniFrad::kFiles);
  EXPECT_EQ(t.NbRows, 2);
  EXPECT_EQ(TileBytes(t), tile);
}

TEST(MiniFradRenameTest, AFailedMoveThrowsAndLeavesATableWithoutRows) {
  struct Case {
    const char* label;
    bool removeMintFirst;  // the cMint move fails after the cTile file has moved
    bool tileMoved;
  };
  // In the first case the cTile move fails at once. In the second, cTile moves and then the cMint
  // move fails because its file is missing.
  const Case cases[] = {
      {"target folder missing", false, false},
      {"cMint file gone", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    // Only the second case creates the target folder. The first aims at a folder that does not
    // exist.
    const fs::path to = dir.Path() / (c.removeMintFirst ? "to" : "missing");
    if (c.removeMintFirst) fs::create_directory(to);
    MiniFrad t;
    t.New("t", dir.Path().string());
    FillMixed(t);
    const std::string tile = TileBytes(t);
    if (c.removeMintFirst) fs::remove(dir.File("t.cMint"));

    // The filesystem error escapes Rename, but the table is left with its columns and old name and
    // no storage.
    EXPECT_THROW(t.Rename("u", to.string()), fs::filesystem_error);
    // No dropped mapping is addressed and no row is counted without storage.
    EXPECT_EQ(t.NbRows, 0);
    EXPECT_EQ(t.Backing, MiniFrad::kOwnBuffers);
    EXPECT_EQ(t.cTile, nullptr);
    EXPECT_EQ(t.cTileSize, 0u);
    EXPECT_EQ(t.cMintSize, 0u);
    EXPECT_EQ(t.NbCols, 3);
    EXPECT_EQ(t.Name, "t");
    EXPECT_TRUE(t.Validate(true));
    // The cells stay on disk where the move left them.
    const std::string tileFile = c.tileMoved ? (to / "u.cTile").string() : dir.File("t.cTile");
    EXPECT_EQ(testsupport::ReadFile(tileFile), tile);
    // The table goes on in memory.
    ASSERT_TRUE(t.IncreaseRows(2));
    // After the failure the table grows in owned buffers sized for the new rows alone.
    EXPECT_EQ(t.cTileSize, 2u * t.RowSize);
  }
}

TEST(MiniFradRenameTest, FilesThatComeBackChangedAreNotTakenAsTheTable) {
  struct Case {
    const char* label;
    const char* file;
    std::string bytes;  // the file's new contents, changed behind the table's back
  };
  const Case cases[] = {
      {"cTile file emptied", "t.cTile", ""},
      {"cMint file grown", "t.cMint", "abcde+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    MiniFrad t;
    t.New("t", dir.Path().string());
    FillMixed(t);
    // The new contents no longer match the sizes the table holds: an empty cTile, or a cMint one
    // byte longer than its 5 bytes.
    dir.WriteFile(c.file, c.bytes);
    testsupport::CaptureOutput([&] { t.Rename("u", dir.Path().string()); });
    // Both files moved; neither is mapped, and no rows are counted.
    EXPECT_EQ(t.Name, "u");
    EXPECT_TRUE(fs::exists(dir.File("u.cTile")));
    EXPECT_TRUE(fs::exists(dir.File("u.cMint")));
    EXPECT_EQ(t.Backing, MiniFrad::kOwnBuffers);
    EXPECT_EQ(t.NbRows, 0);
    EXPECT_EQ(t.cTile, nullptr);
    EXPECT_EQ(t.cMint, nullptr);
    EXPECT_EQ(t.cTileFile.Mapped.FileDescriptor, -1);
    EXPECT_EQ(t.cMintFile.Mapped.FileDescriptor, -1);
  }
}

// A table loaded by reference from a real file, as the generator loads it.
class CopyTest : public ::testing::Test {
 protected:
  // Three rows with a null text and a date-time column in nanoseconds. 86400000000000 is one day,
  // so row 1 renders as 1970-01-02.
  void SetUp() override {
    TableBuilder b(3);
    b.Int32("id", {1, 2, 3})
        .Text("name", {"ab", TableBuilder::NullText(), "cde"})
        .DateTime("when", {0, 86400000000000, 951825600000000000}, "yyyy-mm-dd")
        .Double("x", {0.5, 1.5, 2.5});
    ASSERT_TRUE(file_.Read(dir_.WriteFile("t.vorla", b.FileBytes())));
    ASSERT_TRUE(source_.Load(&file_, true));
    ASSERT_TRUE(source_.ReadOnly);
  }
  // Members are destroyed in reverse order: source_ (which borrows from file_) goes first, then
  // file_, and the folder last.
  testsupport::TempDir dir_;
  ByteStream file_{true};
  MiniFrad source_;
};

TEST_F(CopyTest, CopyOfAReadOnlyTableIsWritableWithEqualCells) {
  const fs::path out = dir_.Path() / "out";
  fs::create_directory(out);
  struct Case {
    const char* label;
    std::string path;
    int32_t backing;
  };
  const Case cases[] = {
      {"memory", "", MiniFrad::kOwnBuffers},
      {"files", out.string(), MiniFrad::kFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // GenerateCopy builds a writable table, either in memory or as table.cTile and table.cMint
    // under the given path.
    MiniFrad copy = source_.GenerateCopy("table", c.path);
    EXPECT_EQ(copy.Backing, c.backing);
    EXPECT_FALSE(copy.ReadOnly);
    EXPECT_TRUE(copy.Loaded);
    testsupport::ExpectSameTable(source_, copy);
    // The cells are equal but in a separate block, so writing to the copy cannot reach the mapped
    // source.
    EXPECT_NE(copy.cTile, source_.cTile);
    std::string text;
    EXPECT_TRUE(copy.ToString(2, 1, text));
    EXPECT_EQ(text, "1970-01-02");
    if (c.backing == MiniFrad::kFiles) {
      EXPECT_EQ(testsupport::ReadFile((out / "table.cTile").string()), TileBytes(source_));
      EXPECT_EQ(testsupport::ReadFile((out / "table.cMint").string()), MintBytes(source_));
    }
    // Writable: it grows, and the source does not change.
    const std::string sourceTile = TileBytes(source_);
    ASSERT_TRUE(copy.IncreaseRows(1));
    // Overwrites row 0 and fills the new row 3, so column 0 then reads 99, 2, 3, 4.
    PutCell<int32_t>(copy, 0, 0, 99);
    PutCell<int32_t>(copy, 3, 0, 4);
    EXPECT_EQ(TileBytes(source_), sourceTile);
    EXPECT_EQ(ColumnText(copy, 0), (std::vector<std::string>{"99", "2", "3", "4"}));
  }
}

TEST_F(CopyTest, ACopyWhoseStorageCannotGrowKeepsItsColumnsWithoutRows) {
  MiniFrad copy;
  const auto captured = testsupport::CaptureOutput([&] {
    // Below the 90 bytes of cells, above the length of the captured message.
    FileSizeLimit limit(80);
    // Three rows of 30 bytes (4 + 10 + 8 + 8) make the 90, and the copy's cTile file cannot reach
    // that size.
    copy = source_.GenerateCopy("small", dir_.Path().string());
  });
  EXPECT_NE(captured.err.find("ftruncate"), std::string::npos);
  EXPECT_EQ(copy.Backing, MiniFrad::kFiles);
  EXPECT_EQ(copy.NbCols, 4);
  // The copy keeps all four columns but no rows, because the cells never fit.
  EXPECT_EQ(copy.NbRows, 0);
  EXPECT_TRUE(copy.Validate(true));
  // Nothing was written past the one byte the file holds.
  EXPECT_EQ(fs::file_size(dir_.File("small.cTile")), 1u);
}

TEST(MiniFradRoundTripTest, ATableBuiltRowByRowLoadsBackWithTheSameCells) {
  testsupport::TempDir dir;
  // Runs once in memory and once in files in the temporary folder.
  for (const std::string& path : {std::string(), dir.Path().string()}) {
    SCOPED_TRACE(path.empty() ? "memory" : "files");
    MiniFrad t;
    t.New("built", path);
    // Starts with no rows and grows twice, so the first resize begins from an empty block. A later
    // one-row decrease leaves two rows, and "cde" stays in cMint unreferenced.
    t.Set(0, {"id", "name", "x"}, {2, 6, 5}, {});
    ASSERT_TRUE(t.IncreaseRows(2));
    ASSERT_TRUE(t.IncreaseRows(1));
    for (int r = 0; r < 3; ++r) {
      PutCell<int32_t>(t, r, 0, 10 + r);
      PutCell<double>(t, r, 2, 0.5 + r);
    }
    PutTexts(t, 1, {"ab", "", "cde"});
    ASSERT_TRUE(t.DecreaseRows(1));
    ASSERT_TRUE(t.Validate(true));

    ByteStream stream(false);
    // Writes the table as stream records, saves them to a file, and reads that file back through
    // TableFile for comparison.
    t.AddToByteStream(stream, "");
    const std::string saved = dir.File("built.vorla");
    stream.Save(saved);
    testsupport::ExpectSameTable(t, *testsupport::TableFile(saved));
  }
}

}  // namespace
