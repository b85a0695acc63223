/*
 * Tests ColumnCells against MiniFrad::ViewCellText on loaded tables. The tables cover one column
 * of each kind with nulls, a text whose slot points past the heap, and columns outside the table.
 * Each test writes records into the fixture's stream and loads them by reference before taking
 * views.
 */
#include "table/column_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "table/mini_frad.h"
#include "testing/table_builder.h"
#include "testing/text_outside_heap.h"

namespace {

using Kind = ColumnCells::Kind;
using testsupport::TableBuilder;

class ColumnCellsTest : public ::testing::Test {
 protected:
  // Loads with reference set, so the table reads its cells from stream_'s records. The fixture
  // keeps both alive while the test's views use them.
  const MiniFrad& Load(const TableBuilder& b) {
    b.AddRecords(stream_);
    EXPECT_TRUE(table_.Load(&stream_, true));
    return table_;
  }
  ByteStream stream_{false};
  MiniFrad table_;
};

// Every cell a view writes or reads is what ViewCellText gives for it, on a table with one
// column of each kind, nulls included.
TEST_F(ColumnCellsTest, CellsReadAsViewCellTextReadsThem) {
  TableBuilder b(3);
  // Row 1 of every column is its kind's null. Rows 0 and 2 hold edge values, such as -2147483647
  // (one above the int32 null), a date-time before the epoch and an empty text.
  b.Int32("i", {7, _null_value_int, -2147483647})
      .Int64("l", {1L << 40, _null_value_bigint, -1})
      .DateTime("t", {1706702400123000000, _null_value_bigint, -86400000000000}, "yyyy-mm-dd HH:mm:ss.mss")
      .Float("f", {0.1f, std::bit_cast<float>(_null_value_float), -3.5e20f})
      .Double("d", {1234.56999999, std::bit_cast<double>(_null_value_bigfloat), 1e-7})
      .Text("s", {"a\"b", TableBuilder::NullText(), ""})
      .Classless("n");
  const MiniFrad& table = Load(b);
  const Kind kinds[] = {Kind::kInt32, Kind::kInt64, Kind::kDateTime, Kind::kFloat,
                        Kind::kDouble, Kind::kText,  Kind::kNone};
  for (long c = 0; c < table.NbCols; ++c) {
    const ColumnCells cells(table, c);
    // Columns were added in Kind's order, so kinds[c] is the expected kind; the classless column
    // last gives kNone.
    ASSERT_EQ(cells.CellKind(), kinds[c]) << table.ColNames[c];
    for (long r = 0; r < table.NbRows; ++r) {
      char expectedBuffer[MiniFrad::kMaxFixedText];
      std::string_view expected;
      const int32_t storage = table.ViewCellText(c, r, expectedBuffer, expected);
      char buffer[MiniFrad::kMaxFixedText];
      std::string_view text;
      switch (cells.CellKind()) {
        case Kind::kNone:
          // A classless column has no storage class, which ViewCellText reports as 0.
          EXPECT_EQ(storage, 0);
          break;
        case Kind::kText: {
          const ColumnCells::TextRead read = cells.Text(r, text);
          // ViewCellText writes the null text as "NULL".
          if (read == ColumnCells::TextRead::kNull) text = "NULL";
          // Only row 1 is the null text; row 2 is the empty text and must read as kText.
          EXPECT_EQ(read, r == 1 ? ColumnCells::TextRead::kNull : ColumnCells::TextRead::kText);
          EXPECT_EQ(text, expected) << "row " << r;
          break;
        }
        default:
          text = std::string_view(buffer, cells.WriteFixed(r, buffer));
          EXPECT_EQ(text, expected) << table.ColNames[c] << " row " << r;
      }
    }
  }
}

TEST_F(ColumnCellsTest, ATextOutsideTheHeapIsNotRead) {
  // The helper's row 0 has a slot past the end of cMint, while row 1 holds "cd".
  testsupport::AddTableWithTextOutsideTheHeap(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  const ColumnCells cells(table_, 0);
  std::string_view text = "unchanged";
  EXPECT_EQ(cells.Text(0, text), ColumnCells::TextRead::kOutside);
  // A kOutside read must leave out untouched.
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(cells.Text(1, text), ColumnCells::TextRead::kText);
  EXPECT_EQ(text, "cd");
}

TEST_F(ColumnCellsTest, AColumnOutsideTheTableHasNoCells) {
  const MiniFrad& table = Load(TableBuilder(1).Int32("i", {1}));
  // -1 lies below the table and 1 equals NbCols, so both are outside.
  EXPECT_EQ(ColumnCells(table, -1).CellKind(), Kind::kNone);
  EXPECT_EQ(ColumnCells(table, 1).CellKind(), Kind::kNone);
}

}  // namespace
