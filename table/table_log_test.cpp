/*
 * Tests for the dump text: MF::Divider and MF::HeaderDivider are checked against literal lines,
 * and MiniFrad::LogInfo and LogRows are checked against whole expected strings built from a table
 * that TableBuilder writes into a ByteStream and MiniFrad::Load reads back. The fixture's table
 * serves most tests. Tests that change cells or fields build a table of their own.
 */
#include "table/table_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "table/mini_frad.h"
#include "testing/capture.h"
#include "testing/table_builder.h"

namespace {

using testsupport::TableBuilder;

// Each case traces the centring arithmetic: for "abc" at width 10, 3 + 4 < 10, so fill = 10 - 3 -
// 2 = 5, which splits into 2 on the left and 3 on the right. At "abcdef" the test 6 + 4 < 10
// fails, so one character goes on each side. That still gives exactly 10 only by coincidence.
TEST(DividerTest, FramesLines) {
  struct Case {
    std::string title;
    uint64_t width;
    char c;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", 10, '=', "== abc ==="},  // the odd character goes right
      {"ab", 10, '=', "=== ab ==="},
      {"abcde", 10, '*', "* abcde **"},
      {"abcdef", 10, '*', "* abcdef *"},  // title + 4 = width: one c a side, still exact
      {"abcdefg", 10, '-', "- abcdefg -"},
      {"abcdefgh", 10, '-', "- abcdefgh -"},  // does not fit: longer than the width
      {"", 80, '-', std::string(39, '-') + "  " + std::string(39, '-')},
      {"", 0, '-', "-  -"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MF::HeaderDivider(c.title, c.width, c.c), c.expected) << c.title << " " << c.width;
  }
  EXPECT_EQ(MF::Divider(3, '='), "===");
  EXPECT_EQ(MF::Divider(0, '='), "");
}

// cTileSize 90 is 3 rows of 30 bytes (4 + 10 + 8 + 8 + 0 strides). cMintSize 4 is "abc" plus the
// one byte held for the null text.
const std::string kSummary = "Name: table, NbCols: 5, NbRows: 3, cTileSize: 90, cMintSize: 4\n";
const std::string kClosing = std::string(80, '-') + "\n";

// Three rows over the storage classes; row 2 holds the nulls. The text cells
// sit in cMint at 0 ("abc", 3 bytes), 3 (empty) and 3 (the null byte).
class TableLogTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE in SetUp ends the test before its body runs when Load refuses the stream, so no
  // test reads an unloaded table.
  void SetUp() override {
    TableBuilder b(3);
    b.Int32("id", {1, -2, _null_value_int})
        .Text("label", {"abc", "", TableBuilder::NullText()})
        .Double("x", {2.5, 0.1, std::bit_cast<double>(_null_value_bigfloat)})
        .DateTime("when", {0, 1706702400000000000, _null_value_bigint}, "yyyy-mm-dd HH:mm:ss")
        .Classless("drop", 0);
    b.AddRecords(stream_);
    ASSERT_TRUE(table_.Load(&stream_, true));
  }

  static std::string Head(const std::string& title) {
    return MF::HeaderDivider(title, 80, '-') + "\n" + kSummary;
  }
  static std::string Columns() { return "id, label, x, when, drop\nINT, TEXT, BIG FLOAT, DATETIME, DROP\n"; }

  // Overwrites part 0 of a text cell, its 8-byte heap offset, and leaves the 2-byte length in part
  // 1 as it is.
  void SetTextOffset(long row, long col, uint64_t offset) {
    std::memcpy(table_.GetCTilePtr(row, col, 0), &offset, sizeof offset);
  }

  ByteStream stream_{false};
  MiniFrad table_;
};

// ColSizes and ColStride differ for text: 4096 against the 10 bytes a text cell takes in cTile.
TEST_F(TableLogTest, LogInfoListsTheLayout) {
  EXPECT_EQ(table_.LogInfo(), kSummary +
                                  "  ColTypes: { 2, 6, 5, 20, 0 }\n"
                                  "  ColOffsets: { 0, 4, 14, 22, 30 }\n"
                                  "  ColSizes: { 4, 4096, 8, 8, 0 }\n"
                                  "  ColStride: { 4, 10, 8, 8, 0 }\n");
  // A default MiniFrad has empty column lists, so each list prints as "{  }".
  MiniFrad empty;
  EXPECT_EQ(empty.LogInfo(),
            "Name: , NbCols: 0, NbRows: 0, cTileSize: 0, cMintSize: 0\n"
            "  ColTypes: {  }\n  ColOffsets: {  }\n  ColSizes: {  }\n  ColStride: {  }\n");
}

// Negative maxRows shows every row, and values above NbRows are clamped. Zero shows no rows but
// still marks the omission with "...". The classless "drop" column renders as ERROR in every row.
TEST_F(TableLogTest, LogRowsShowsTheFirstRows) {
  const std::string rows[] = {
      "1, \"abc\", 2.5, 1970-01-01 00:00:00, ERROR\n",
      "-2, \"\", 0.1, 2024-01-31 12:00:00, ERROR\n",
      "NULL, NULL, NULL, NULL, ERROR\n",
  };
  const std::string detailed[] = {
      "1, [0,3]\"abc\", 2.5, 1970-01-01 00:00:00, ERROR\n",
      "-2, [3,0]\"\", 0.1, 2024-01-31 12:00:00, ERROR\n",
      "NULL, [3,1]NULL, NULL, NULL, ERROR\n",
  };
  struct Case {
    int32_t maxRows;
    bool details;
    std::string body;
  };
  const Case cases[] = {
      {-1, false, rows[0] + rows[1] + rows[2]},
      {3, false, rows[0] + rows[1] + rows[2]},
      {1000, false, rows[0] + rows[1] + rows[2]},
      {2, false, rows[0] + rows[1] + "...\n"},
      {0, false, "...\n"},
      {-5, true, detailed[0] + detailed[1] + detailed[2]},
      {1, true, detailed[0] + "...\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_.LogRows(c.maxRows, "T", c.details), Head("T") + Columns() + c.body + kClosing)
        << c.maxRows << " " << c.details;
  }
}

// Offset 2 plus length 3 reaches byte 5 of a 4-byte heap, so ToString fails. Details still print
// the stored [2,3].
TEST_F(TableLogTest, TextOutsideTheHeapShowsError) {
  SetTextOffset(0, 1, 2);  // "abc" would end past the 4 heap bytes
  const std::string expected =
      Head("") + Columns() + "1, [2,3]ERROR, 2.5, 1970-01-01 00:00:00, ERROR\n...\n" + kClosing;
  EXPECT_EQ(table_.LogRows(1, "", true), expected);
}

// The first column shows its text as ToString leaves it: no quotes, no
// details, and nothing for a cell that fails.
TEST(TableLogFirstColumn, ShowsTheRenderedText) {
  TableBuilder b(4);
  b.Text("name", {"a b", "", TableBuilder::NullText(), "zz"}).Int32("n", {1, 2, 3, 4});
  ByteStream stream(false);
  b.AddRecords(stream, "people");
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  // Row 3's text now starts past the 6 heap bytes, yet the first column prints nothing for it
  // rather than ERROR.
  const uint64_t outside = 1000;
  std::memcpy(table.GetCTilePtr(3, 0, 0), &outside, sizeof outside);
  // cTileSize 56 is 4 rows of 14 bytes. cMintSize 6 is 3 + 0 + 1 (null) + 2.
  EXPECT_EQ(table.LogRows(-1, "people", true),
            MF::HeaderDivider("people", 80, '-') +
                "\nName: people, NbCols: 2, NbRows: 4, cTileSize: 56, cMintSize: 6\n"
                "name, n\nTEXT, INT\na b, 1\n, 2\nNULL, 3\n, 4\n" +
                kClosing);
}

// Both a default table (no columns) and a loaded one with columns but no rows stop after the
// summary, with no closing divider.
TEST_F(TableLogTest, TablesWithoutCellsEndAfterTheSummary) {
  MiniFrad empty;
  EXPECT_EQ(empty.LogRows(-1, "e", false),
            MF::HeaderDivider("e", 80, '-') + "\nName: , NbCols: 0, NbRows: 0, cTileSize: 0, cMintSize: 0\n");

  TableBuilder noRows(0);
  noRows.Int32("id", {}).Text("label", {});
  ByteStream stream(false);
  noRows.AddRecords(stream);
  MiniFrad loaded;
  ASSERT_TRUE(loaded.Load(&stream, true));
  EXPECT_EQ(
      loaded.LogRows(5, "e", true),
      MF::HeaderDivider("e", 80, '-') + "\nName: table, NbCols: 2, NbRows: 0, cTileSize: 0, cMintSize: 0\n");
}

// A table whose fields were changed by hand so that cells would be read
// outside cTile is described without its rows rather than read.
TEST_F(TableLogTest, InconsistentLayoutEndsAfterTheSummary) {
  // Each case rebuilds and reloads its table, because the damage mutates it in place.
  struct Case {
    const char* what;
    std::function<void(MiniFrad&)> damage;
  };
  // 4 rows of 30 bytes need 120 bytes against the 90 in cTile. A shifted offset no longer equals
  // the running sum of strides, which is 22 for column 3.
  const Case cases[] = {
      {"more rows than cTile holds", [](MiniFrad& t) { t.NbRows = 4; }},
      {"type outside the catalogue", [](MiniFrad& t) { t.ColTypes[2] = 21; }},
      {"shifted column", [](MiniFrad& t) { t.ColOffsets[3] += 4; }},
      {"short name list", [](MiniFrad& t) { t.ColNames.pop_back(); }},
      {"no cTile", [](MiniFrad& t) { t.cTile = nullptr; }},
  };
  for (const Case& c : cases) {
    ByteStream stream(false);
    TableBuilder b(3);
    b.Int32("id", {1, 2, 3}).Text("label", {"a", "b", "c"}).Double("x", {1, 2, 3}).Int64("y", {4, 5, 6});
    b.AddRecords(stream);
    MiniFrad table;
    ASSERT_TRUE(table.Load(&stream, true));
    c.damage(table);
    const std::string dump = table.LogRows(-1, "t", false);
    EXPECT_EQ(dump.find("id, label"), std::string::npos) << c.what;
    EXPECT_EQ(dump.substr(dump.find('\n') + 1, 6), "Name: ") << c.what;
    EXPECT_EQ(dump.back(), '\n') << c.what;
    // Two line breaks means only the header divider and the summary were written.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << c.what;
  }
}

// LogInfo and LogRows must return their text without writing to either captured output stream.
TEST_F(TableLogTest, DumpsPrintNothing) {
  std::string info, rows;
  const testsupport::Captured got = testsupport::CaptureOutput([&] {
    info = table_.LogInfo();
    rows = table_.LogRows(-1, "T", true);
  });
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(info.substr(0, kSummary.size()), kSummary);
  EXPECT_EQ(rows.substr(rows.size() - kClosing.size()), kClosing);
}

}  // namespace
