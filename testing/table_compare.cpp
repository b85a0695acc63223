// Table comparison for round-trip tests (see table_compare.h).
#include "testing/table_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Builds the table into a non-view stream and loads it with false, then checks that the loaded
// table owns its buffers (kOwnBuffers) rather than pointing into the local stream.
MiniFrad OwnedTable(const TableBuilder& builder, const std::string& name) {
  ByteStream stream(false);
  builder.AddRecords(stream, name);
  MiniFrad table;
  EXPECT_TRUE(table.Load(&stream, false));
  EXPECT_EQ(table.Backing, MiniFrad::kOwnBuffers);
  return table;
}

namespace {

// A size of zero gives an empty string without reading p.
std::string Bytes(const unsigned char* p, uint64_t size) {
  return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(p), size);
}

// The raw bytes and the text of one cell; false parts stay visible as "!".
std::string CellImage(const MiniFrad& t, long col, long row) {
  AppCore::CharBuffer raw;
  std::string text;
  const bool hasRaw = t.ToBuffer(col, row, raw);
  const bool hasText = t.ToString(col, row, text);
  // The '|' separates the two parts: raw "ab" with text "ab" gives "ab|ab", and a failing ToBuffer
  // gives "!|ab".
  return (hasRaw ? std::string(raw.Data, raw.Size) : "!") + "|" + (hasText ? text : "!");
}

}  // namespace

void ExpectSameTable(const MiniFrad& expected, const MiniFrad& actual) {
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.NbCols, expected.NbCols);
  EXPECT_EQ(actual.NbRows, expected.NbRows);
  EXPECT_EQ(actual.ColNames, expected.ColNames);
  EXPECT_EQ(actual.ColTypes, expected.ColTypes);
  EXPECT_EQ(actual.ColSizes, expected.ColSizes);
  // ASSERT stops here when the format counts differ, because the loop below indexes both vectors
  // by the expected size.
  ASSERT_EQ(actual.ColFormat.size(), expected.ColFormat.size());
  for (size_t c = 0; c < expected.ColFormat.size(); ++c) {
    const ColumnFormat& e = expected.ColFormat[c];
    const ColumnFormat& a = actual.ColFormat[c];
    EXPECT_EQ(a.Code, e.Code) << "column " << c;
    EXPECT_EQ(a.Formula, e.Formula) << "column " << c;
    EXPECT_EQ(a.Theme, e.Theme) << "column " << c;
    EXPECT_EQ(a.Reference, e.Reference) << "column " << c;
    EXPECT_EQ(a.DisplayName, e.DisplayName) << "column " << c;
  }
  EXPECT_EQ(actual.cTileSize, expected.cTileSize);
  EXPECT_EQ(actual.cMintSize, expected.cMintSize);
  // Comparing the whole storage contents shows layout differences even when the rendered text
  // agrees.
  EXPECT_EQ(Bytes(actual.cTile, actual.cTileSize), Bytes(expected.cTile, expected.cTileSize));
  EXPECT_EQ(Bytes(actual.cMint, actual.cMintSize), Bytes(expected.cMint, expected.cMintSize));
}

void ExpectSameRows(const MiniFrad& source, long first, const MiniFrad& view) {
  EXPECT_EQ(view.NbCols, source.NbCols);
  EXPECT_EQ(view.ColTypes, source.ColTypes);
  // Rows come from the view and map to source row first + r, so with first 3, view row 0 is
  // compared with source row 3.
  for (long r = 0; r < view.NbRows; ++r) {
    for (long c = 0; c < view.NbCols; ++c) {
      EXPECT_EQ(CellImage(view, c, r), CellImage(source, c, first + r))
          << "view row " << r << ", column " << c;
    }
  }
}

}  // namespace testsupport
