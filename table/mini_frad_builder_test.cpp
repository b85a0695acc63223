/*
 * Checks the builder against the table's own ways of being made: tables built from texts, from a
 * row-asking callable and from typed values must equal what GenMiniFrad and AddRow give for the
 * same texts. Helpers turn a grid of texts into per-column TextCell runs, where a short row
 * supplies the null, and declare each text column's heap as the exact sum of HeapBytes, which
 * Finish requires. Further tests pin the cMint layout, ColSizes and formats, and the exact reason,
 * column and row of each refusal.
 */
#include "table/mini_frad_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "table/cell_bytes.h"
#include "testing/table_cells.h"
#include "testing/table_compare.h"

namespace {

using Column = MiniFradBuilder::Column;
using Grid = std::vector<std::vector<std::string>>;

// Fills the Column aggregate in member order; the defaults give no text heap, a text limit of 0
// (the type's width) and no format.
Column Col(std::string name, int32_t type, uint64_t textBytes = 0, int32_t textLimit = 0, std::string format = "") {
  return {std::move(name), type, textBytes, textLimit, std::move(format)};
}

// Column c is named "c" plus its index, e.g. "c3", so builder-made and reference tables carry the
// same names.
std::string NameOf(size_t col) {
  std::string name = "c";
  return name.append(std::to_string(col));
}

// The cells of column `col` of a grid as the builder takes them; a row too
// short holds the null.
std::vector<TextCell> CellsOf(const Grid& rows, size_t col) {
  // A row with fewer entries than `col` yields the null, unlike an entry "", which stays the empty
  // text.
  std::vector<TextCell> cells;
  for (const auto& row : rows) cells.push_back(col < row.size() ? TextCell{row[col]} : TextCell::Null());
  return cells;
}

// A table built from the texts of `rows`, each column handed over in batches
// of `batch` rows, text heaps declared from the texts.
MiniFrad BuildFromTexts(const std::vector<int32_t>& types, const Grid& rows, size_t batch) {
  std::vector<Column> columns;
  for (size_t c = 0; c < types.size(); ++c) {
    Column col = Col(NameOf(c), types[c]);
    if (column_types_lookup[types[c]].StorageType == st_text) {
      // The declared heap must equal what the texts fill, or Finish refuses. For column 1 of
      // kRows: 5 + 0 + 23 + 1 (the null of the empty row) + 8 = 37 bytes.
      for (const TextCell& cell : CellsOf(rows, c)) col.textBytes += MiniFradBuilder::HeapBytes(cell);
    }
    columns.push_back(col);
  }
  MiniFradBuilder builder;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  EXPECT_TRUE(builder.Start("t", static_cast<int64_t>(rows.size()), columns));
  for (size_t c = 0; c < types.size(); ++c) {
    // Classless columns are skipped because WriteTexts refuses them.
    if (column_types_lookup[types[c]].StorageType == st_none) continue;
    const std::vector<TextCell> cells = CellsOf(rows, c);
    // Batches go in row order, as text columns require. With 5 rows and batch 2, the writes start
    // at rows 0, 2 and 4 with 2, 2 and 1 cells.
    for (size_t from = 0; from < cells.size(); from += batch) {
      const size_t n = std::min(batch, cells.size() - from);
      const BuildResult written = builder.WriteTexts(c, from, std::span(cells).subspan(from, n));
      EXPECT_TRUE(written) << written.reason;
    }
  }
  MiniFrad table;
  const BuildResult finished = builder.Finish(table);
  EXPECT_TRUE(finished) << finished.reason;
  return table;
}

// Every storage class, classless columns, nulls (short rows), texts that do
// not convert, the empty text and a text with a zero byte.
const std::vector<int32_t> kTypes = {2, 6, 3, 20, 4, 5, 7, 1, 8, 6};
// Row 2 has 8 entries, so columns 8 and 9 get the null there; row 3 is empty, so every cell of it
// is the null.
const Grid kRows = {
    {"1", "alpha", "10", "2024-01-02 03:04:05", "1.5", "2.25", "img.png", "", "-0.5", "x"},
    {"", "", "", "", "", "", "", "", "", ""},
    {"oops", "a longer text than four", "-7", "12/31/1999", "nan", "-1e10", "", "z"},
    {},
    {"-4", std::string("nul\0byte", 8), "99999999999999999999", "tomorrow", "inf", "1e-300", "p", "q", "7", "y"},
};

// Whatever the batch size, the builder gives the table GenMiniFrad and AddRow
// give for the same texts.
TEST(MiniFradBuilderTest, TextsGiveTheTableOfGenMiniFradAndAddRow) {
  std::vector<std::string> names;
  for (size_t c = 0; c < kTypes.size(); ++c) names.push_back(NameOf(c));
  const MiniFrad generated = MiniFrad::GenMiniFrad("t", kTypes, kRows, names);
  MiniFrad grown;
  grown.New("t");
  // Taking the sizes from the generated table gives each column room for its longest text, so
  // AddRow cuts nothing.
  grown.Set(0, names, kTypes, generated.ColSizes);  // AddRow cuts texts to ColSizes
  for (const auto& row : kRows) ASSERT_TRUE(grown.AddRow(row));
  // Covers single-row writes, an uneven last batch and a single write of all 5 rows.
  for (size_t batch : {size_t{1}, size_t{2}, kRows.size()}) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    MiniFrad built = BuildFromTexts(kTypes, kRows, batch);
    EXPECT_TRUE(built.Validate(true));
    testsupport::ExpectSameTable(generated, built);
    testsupport::ExpectSameTable(grown, built);
  }
}

// Cells handed over by a callable give the same table; each row is asked for
// once, in row order, and a refused text stops the asking there while the
// rows before it stay written, so the column carries on from the refused row.
TEST(MiniFradBuilderTest, TextsFromACallableAreAskedRowByRow) {
  std::vector<std::string> names;
  std::vector<Column> columns;
  for (size_t c = 0; c < kTypes.size(); ++c) {
    names.push_back(NameOf(c));
    columns.push_back(Col(NameOf(c), kTypes[c]));
    // Names and columns are pushed before this skip, so columns[c] below always exists.
    if (column_types_lookup[kTypes[c]].StorageType != st_text) continue;
    for (const TextCell& cell : CellsOf(kRows, c)) columns[c].textBytes += MiniFradBuilder::HeapBytes(cell);
  }
  MiniFradBuilder builder;
  ASSERT_TRUE(builder.Start("t", static_cast<int64_t>(kRows.size()), columns));
  for (size_t c = 0; c < kTypes.size(); ++c) {
    if (column_types_lookup[kTypes[c]].StorageType == st_none) continue;
    SCOPED_TRACE("column " + std::to_string(c));
    const std::vector<TextCell> cells = CellsOf(kRows, c);
    std::vector<int64_t> asked;
    // One run covers every row; the callable records which rows were asked for.
    const BuildResult written = builder.WriteTexts(static_cast<int64_t>(c), 0, cells.size(), [&](int64_t row) {
      asked.push_back(row);
      return cells[row];
    });
    ASSERT_TRUE(written) << written.reason;
    // Each column is written from row 0 in one run of all 5 rows, so each row is asked for once,
    // in order.
    EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  }
  MiniFrad built;
  ASSERT_TRUE(builder.Finish(built));
  testsupport::ExpectSameTable(MiniFrad::GenMiniFrad("t", kTypes, kRows, names), built);

  // Declares 10 heap bytes, exactly "ok", "seventh" and "x" (2 + 7 + 1). The 1025-byte text is
  // over the 1024-byte IMAGE limit named in the refusal test below.
  const std::vector<TextCell> texts = {{"ok"}, {std::string(1025, 'x')}, {"never"}};
  ASSERT_TRUE(builder.Start("t", 3, {Col("img", 7, 10)}));
  std::vector<int64_t> asked;
  // Row 0 is stored and row 1 is refused before any of its bytes land, so "never" at row 2 is not
  // asked for.
  const BuildResult refused = builder.WriteTexts(0, 0, texts.size(), [&](int64_t row) {
    asked.push_back(row);
    return texts[row];
  });
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.row, 1);
  EXPECT_EQ(asked, (std::vector<int64_t>{0, 1}));
  const std::vector<TextCell> rest = {{"seventh"}, {"x"}};
  // Must start at row 1, the column's next unwritten row after the refusal.
  ASSERT_TRUE(builder.WriteTexts(0, 1, rest));
  MiniFrad resumed;
  ASSERT_TRUE(builder.Finish(resumed));
  EXPECT_EQ(testsupport::RenderColumn(resumed, 0), (std::vector<std::string>{"ok", "seventh", "x"}));
  // The refused 1025-byte text never raised ColSizes; 7 is "seventh", above the floor of 4.
  EXPECT_EQ(resumed.ColSizes[0], 7);
}

// Typed values land in the cells the same texts convert to, nulls included,
// whichever rows a write covers.
TEST(MiniFradBuilderTest, TypedValuesMatchTheirTexts) {
  // The float and double null sentinels are bit patterns; bit_cast turns them into values that
  // WriteValues can take.
  const auto nullFloat = std::bit_cast<float>(_null_value_float);
  const auto nullDouble = std::bit_cast<double>(_null_value_bigfloat);
  struct Case {
    int32_t type;
    std::vector<std::string> texts;  // "" marks the null
    std::function<BuildResult(MiniFradBuilder&)> write;
  };
  const std::vector<Case> cases = {
      {2,
       {"7", "", "-2147483647"},
       [](MiniFradBuilder& b) {
         // Rows 1-2 are written before row 0, showing fixed-width writes are positional. "tail"
         // marks a refusal of the first write.
         const int32_t tail[] = {_null_value_int, -2147483647};
         const int32_t head[] = {7};
         return b.WriteValues(0, 1, tail).ok ? b.WriteValues(0, 0, head) : BuildResult::Fail("tail");
       }},
      {3,
       {"9223372036854775807", "", "-3"},
       [](MiniFradBuilder& b) {
         const int64_t v[] = {INT64_MAX, _null_value_bigint, -3};
         return b.WriteValues(0, 0, v);
       }},
      {20,
       {"2024-02-29 13:45:10", "", "1970-01-01 00:00:00"},
       [](MiniFradBuilder& b) {
         // 1709214310 s = 19782 days × 86400 (up to 2024-02-29) + 49510 s (13:45:10), counted from
         // 1970-01-01 00:00:00, which is 0.
         const int64_t v[] = {1709214310000000000, _null_value_bigint, 0};
         return b.WriteValues(0, 0, v);
       }},
      {4,
       {"3.5", "", "-0.25"},
       [&](MiniFradBuilder& b) {
         const float v[] = {3.5f, nullFloat, -0.25f};
         return b.WriteValues(0, 0, v);
       }},
      {9,
       {"1e300", "", "0.1"},
       [&](MiniFradBuilder& b) {
         const double v[] = {1e300, nullDouble, 0.1};
         return b.WriteValues(0, 0, v);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    Grid rows;
    // An empty text becomes an empty row, so CellsOf supplies the null rather than the empty text.
    for (const std::string& text : c.texts) rows.push_back(text.empty() ? std::vector<std::string>{} : std::vector{text});
    // One batch of all rows is enough here; the batch sizes are covered above.
    const MiniFrad fromTexts = BuildFromTexts({c.type}, rows, rows.size());

    MiniFradBuilder builder;
    ASSERT_TRUE(builder.Start("t", static_cast<int64_t>(rows.size()), {Col("c0", c.type)}));
    const BuildResult written = c.write(builder);
    ASSERT_TRUE(written) << written.reason;
    MiniFrad typed;
    ASSERT_TRUE(builder.Finish(typed));
    testsupport::ExpectSameTable(fromTexts, typed);
    // Row 1 is the null in every case, so the typed sentinel must render as NULL, just as the null
    // text does.
    EXPECT_EQ(testsupport::RenderColumn(typed, 0)[1], "NULL");
  }
}

// Each text column owns its declared part of cMint, in column order; the
// null text is one zero byte; ColSizes follows the longest text; a DATETIME
// column keeps its format.
TEST(MiniFradBuilderTest, LaysOutTextHeapsAndMetadata) {
  const std::vector<TextCell> first = {{"ab"}, TextCell::Null(), {"longest"}};
  const std::vector<TextCell> second = {{""}, {"xyz"}, TextCell::Null()};
  MiniFradBuilder builder;
  // Heap a = "ab" + null byte + "longest" = 10; heap b = "" + "xyz" + null byte = 4. The DATETIME
  // column is written from typed nanoseconds.
  ASSERT_TRUE(builder.Start("t", 3,
                            {Col("a", 6, 10), Col("n", 3), Col("b", 12, 4), Col("when", 20, 0, 0, "%Y-%m-%d")}));
  // Column 2 is written before column 0. Each heap part is placed at Start in column order, so
  // write order across columns does not move it.
  ASSERT_TRUE(builder.WriteTexts(2, 0, second));
  // Column 0 comes in two batches; the second starts at row 2, where the first stopped.
  ASSERT_TRUE(builder.WriteTexts(0, 0, std::span(first).first(2)));
  ASSERT_TRUE(builder.WriteTexts(0, 2, std::span(first).subspan(2)));
  const int64_t numbers[] = {1, 2, 3};
  ASSERT_TRUE(builder.WriteValues(1, 0, numbers));
  ASSERT_TRUE(builder.WriteValues(3, 0, numbers));
  MiniFrad table;
  ASSERT_TRUE(builder.Finish(table));
  // Column a's 10 bytes are "ab", the null's zero byte and "longest". Column b's 4 are nothing for
  // "", then "xyz" and the null's zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.cMint), table.cMintSize),
            std::string("ab\0longestxyz\0", 14));
  EXPECT_EQ(table.GetCMintRange(0), std::make_pair(uint64_t{0}, uint64_t{10}));
  EXPECT_EQ(table.GetCMintRange(2), std::make_pair(uint64_t{10}, uint64_t{14}));
  // Reads a 2-byte length slot: the null text at row 1 of column 0 records length 1, its one zero
  // byte.
  EXPECT_EQ(LoadCell<uint16_t>(table.GetCTilePtr(1, 0, 1)), 1);
  // 7 is "longest". Column b's longest text is 3, raised to the floor of 4. The 8s are the cell
  // widths of the int64-class columns.
  EXPECT_EQ(table.ColSizes, (std::vector<int32_t>{7, 8, 4, 8}));
  EXPECT_EQ(table.ColFormat[3].Code, "%Y-%m-%d");
  EXPECT_EQ(testsupport::RenderColumn(table, 0), (std::vector<std::string>{"ab", "NULL", "longest"}));
  EXPECT_EQ(testsupport::RenderColumn(table, 2), (std::vector<std::string>{"", "xyz", "NULL"}));
  EXPECT_TRUE(table.Validate(true));
}

// Every refusal comes back as a result naming what was wrong and where.
TEST(MiniFradBuilderTest, RefusalsAreResults) {
  const double doubles[] = {1, 2};
  const int32_t ints[] = {1, 2};
  const std::vector<TextCell> tooLong = {{"ok"}, {std::string(1025, 'x')}};
  const std::vector<TextCell> two = {{"ab"}, {"cd"}};
  // A 2-row table with an int32 column, an IMAGE column declaring 3 heap bytes and a classless
  // column.
  const std::vector<Column> shape = {Col("i", 2), Col("img", 7, 3), Col("none", 1)};
  struct Case {
    std::string what;
    std::function<BuildResult(MiniFradBuilder&)> steps;
    std::string reason;
    int64_t column;
    int64_t row;
  };
  // Runs `then` on a builder started with `shape`, passing a failed Start through unchanged.
  const auto started = [&](std::function<BuildResult(MiniFradBuilder&)> then) {
    return [&shape, then](MiniFradBuilder& b) {
      const BuildResult s = b.Start("t", 2, shape);
      return s ? then(b) : s;
    };
  };
  // Receives the table from a successful Finish in the cases below that need one before they fail.
  MiniFrad sink;
  const std::vector<Case> cases = {
      {"negative row count", [](MiniFradBuilder& b) { return b.Start("t", -1, {Col("a", 2)}); },
       "a row count of -1 is refused", -1, -1},
      {"unknown type", [](MiniFradBuilder& b) { return b.Start("t", 1, {Col("a", 2), Col("b", 21)}); },
       "column 1: type code 21 is not in the catalogue", 1, -1},
      {"text limit beyond the length slot",
       [](MiniFradBuilder& b) { return b.Start("t", 1, {Col("a", 6, 0, 65536)}); },
       "column 'a': a text limit of 65536 is beyond the 65535 bytes a text cell's length holds", 0, -1},
      {"cell block too large", [](MiniFradBuilder& b) { return b.Start("t", INT64_MAX, {Col("a", 3)}); },
       "the cell block of 9223372036854775807 rows of these columns is too large", -1, -1},
      {"write before start", [&](MiniFradBuilder& b) { return b.WriteValues(0, 0, ints); },
       "no table has been started", -1, -1},
      {"column out of range", started([&](MiniFradBuilder& b) { return b.WriteValues(3, 0, ints); }),
       "column 3 is outside the 3 columns", 3, -1},
      {"negative column", started([&](MiniFradBuilder& b) { return b.WriteTexts(-1, 0, two); }),
       "column -1 is outside the 3 columns", -1, -1},
      {"wrong storage class", started([&](MiniFradBuilder& b) { return b.WriteValues(0, 0, doubles); }),
       "column 'i' holds int32 cells, not double", 0, -1},
      {"rows beyond the table", started([&](MiniFradBuilder& b) { return b.WriteValues(0, 1, ints); }),
       "2 cells from row 1 do not fit the 2 rows", 0, 1},
      {"classless column", started([&](MiniFradBuilder& b) { return b.WriteTexts(2, 0, two); }),
       "column 'none' holds no cells", 2, -1},
      {"text longer than the cell holds",
       [&](MiniFradBuilder& b) {
         // 2000 heap bytes leave room, so only the per-cell limit can refuse row 1.
         const BuildResult s = b.Start("t", 2, {Col("img", 7, 2000)});
         return s ? b.WriteTexts(0, 0, tooLong) : s;
       },
       "a text of 1025 bytes is longer than the 1024 bytes a IMAGE cell holds", 0, 1},
      {"text heap overflow", started([&](MiniFradBuilder& b) { return b.WriteTexts(1, 0, two); }),
       "column 'img': the texts overflow the declared text bytes", 1, 1},
      {"texts out of row order",
       started([&](MiniFradBuilder& b) { return b.WriteTexts(1, 1, std::span(two).first(1)); }),
       "column 'img': its texts are written in row order, from row 0", 1, 1},
      {"rows left unwritten", started([&](MiniFradBuilder& b) {
         const BuildResult w = b.WriteValues(0, 0, std::span(ints).first(1));
         return w ? b.Finish(sink) : w;
       }),
       "column 'i': 1 cells written for 2 rows", 0, -1},
      {"declared text bytes left unused", started([&](MiniFradBuilder& b) {
         const std::vector<TextCell> shortTexts = {{"a"}, {"b"}};
         BuildResult w = b.WriteValues(0, 0, ints);
         // "a" and "b" fill 2 of the 3 declared bytes, so Finish refuses.
         if (w) w = b.WriteTexts(1, 0, shortTexts);
         return w ? b.Finish(sink) : w;
       }),
       "column 'img': its texts fill 2 of the 3 bytes declared", 1, -1},
      {"finish twice", started([&](MiniFradBuilder& b) {
         const std::vector<TextCell> texts = {{"a"}, {"bc"}};
         BuildResult w = b.WriteValues(0, 0, ints);
         if (w) w = b.WriteTexts(1, 0, texts);
         // The first Finish empties the builder, so the second finds no table.
         if (w) w = b.Finish(sink);
         return w ? b.Finish(sink) : w;
       }),
       "no table has been started", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh builder per case keeps state from one case out of the next.
    MiniFradBuilder builder;
    const BuildResult result = c.steps(builder);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(static_cast<bool>(result));
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(result.column, c.column);
    EXPECT_EQ(result.row, c.row);
  }
}

}  // namespace
