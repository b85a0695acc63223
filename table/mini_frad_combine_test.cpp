/*
 * Tests MiniFrad's combining and row-selecting functions on small tables built with TableBuilder:
 * Combine into caller buffers, CombineToByteStream into stream records, CombineToMiniFrad into
 * owned buffers, GenerateFromRows, GenerateFromMask and DeleteRows in several storage homes. Most
 * checks read a result back through read-only views of chosen rows (RowsOf) and compare each row
 * with the row it came from, so rebased offsets and packed texts are checked through the cells'
 * values rather than by layout alone. Refusals are checked by what stays untouched: buffers full
 * of a marker byte, an empty stream, an empty directory or an unchanged row count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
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

// One INT column at offset 0 and one TEXT column.
MiniFrad IntText(const std::vector<int32_t>& ids, const std::vector<std::string>& texts) {
  // Row size is 4 + 8 + 2 = 14 bytes: the int cell, then the text's offset and length slots, as
  // the buffer sizes and reads in the tests below assume.
  TableBuilder b(static_cast<int64_t>(ids.size()));
  b.Int32("id", ids).Text("word", texts);
  return testsupport::OwnedTable(b);
}

// Every storage class, two text columns (so the second column's texts do not
// start at 0), a classless column and a date-time column.
MiniFrad Mixed(int64_t rows, int seed) {
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  std::vector<double> prices;
  std::vector<int64_t> stamps;
  std::vector<std::string> cities;
  for (int64_t r = 0; r < rows; ++r) {
    ids.push_back(static_cast<int32_t>(seed * 100 + r));
    // A name's length cycles through (r + seed) % 4, so some names are empty and texts differ in
    // length between the two tables of a combine.
    names.push_back(std::string(static_cast<size_t>((r + seed) % 4), static_cast<char>('a' + r)));
    prices.push_back(static_cast<double>(seed) + 0.25 * static_cast<double>(r));
    stamps.push_back((seed * 1000 + r) * 86400000000000);
    // Rows 1, 4, 7 and so on get a null city, so the second text column holds null cells too.
    cities.push_back(r % 3 == 1 ? TableBuilder::NullText()
                                : "city" + std::to_string(seed) + std::to_string(r));
  }
  TableBuilder b(rows);
  b.Int32("id", ids)
      .Text("name", names)
      .Double("price", prices)
      .Classless("gap")
      .DateTime("when", stamps, "yyyy-mm-dd")
      .Text("city", cities);
  MiniFrad t = testsupport::OwnedTable(b, "orders");
  // All five format fields of column 0 are set, so a combine that compares formats or copies them
  // from the first table shows it.
  t.ColFormat[0] = {"0.00", "=B1*2", {4, 0, -9}, "Sheet!A1", "Identifier"};
  return t;
}

// Reads an 8-byte offset slot as the combine code does; SetOffset and SetLength write the offset
// and length slots of a text cell.
uint64_t Offset(const unsigned char* slot) {
  return bytestream::DecodeFixed64(reinterpret_cast<const char*>(slot));
}

void SetOffset(MiniFrad& t, long row, long col, uint64_t offset) {
  bytestream::EncodeFixed64(reinterpret_cast<char*>(t.GetCTilePtr(row, col, 0)), offset);
}

void SetLength(MiniFrad& t, long row, long col, uint16_t length) {
  bytestream::EncodeScalar(reinterpret_cast<char*>(t.GetCTilePtr(row, col, 1)), length);
}

std::string Text(const MiniFrad& t, long col, long row) {
  std::string out;
  EXPECT_TRUE(t.ToString(col, row, out)) << "column " << col << ", row " << row;
  return out;
}

// The rows [first, first + count) of a table as a table of their own.
MiniFrad RowsOf(const MiniFrad& t, long first, long count, ByteStream& holder) {
  // The loaded table keeps a pointer to `holder` (see the Stream check in
  // SourceLivingInTheTargetStream), so the caller owns the view stream for as long as the rows are
  // used; `true` loads it read-only.
  holder = t.GetViewByteStream(first, first + count, "");
  MiniFrad rows;
  EXPECT_TRUE(rows.Load(&holder, true));
  return rows;
}

// Rows 0 .. a.NbRows - 1 of `combined` are a's, the rest b's.
void ExpectRowsOfBoth(const MiniFrad& a, const MiniFrad& b, const MiniFrad& combined) {
  ASSERT_EQ(combined.NbRows, a.NbRows + b.NbRows);
  ByteStream aHolder(false);
  ByteStream bHolder(false);
  const MiniFrad aPart = RowsOf(combined, 0, a.NbRows, aHolder);
  const MiniFrad bPart = RowsOf(combined, a.NbRows, b.NbRows, bHolder);
  testsupport::ExpectSameRows(a, 0, aPart);
  testsupport::ExpectSameRows(b, 0, bPart);
}

TEST(CombineColSizesTest, TextColumnsTakeTheLargerSize) {
  // Only the type codes, sizes and column count are set: CombineColSizes reads nothing else.
  const auto table = [](std::vector<int32_t> types, std::vector<int32_t> sizes) {
    MiniFrad t;
    t.NbCols = static_cast<int64_t>(types.size());
    t.ColTypes = std::move(types);
    t.ColSizes = std::move(sizes);
    return t;
  };
  struct Case {
    const char* label;
    MiniFrad a, b;
    std::vector<int32_t> sizes;
  };
  // By the expected results, codes 6, 7 and 19 take the larger size while 2 and 12 keep a's entry;
  // mismatched types or counts, zero columns, a code IsKnownColumnType rejects or a short sizes
  // list give an empty vector.
  Case cases[] = {
      {"text 10 and 25", table({6}, {10}), table({6}, {25}), {25}},
      {"text 25 and 10", table({6}, {25}), table({6}, {10}), {25}},
      {"int keeps a's entry", table({2, 12}, {4, 300}), table({2, 12}, {9, 100}), {4, 300}},
      {"every text type", table({7, 19, 3}, {1, 2, 8}), table({7, 19, 3}, {5, 1, 8}), {5, 2, 8}},
      {"different types", table({2, 6}, {4, 10}), table({6, 6}, {10, 10}), {}},
      {"different counts", table({6}, {10}), table({6, 6}, {10, 10}), {}},
      {"no columns", table({}, {}), table({}, {}), {}},
      {"type outside the catalogue", table({21}, {4}), table({21}, {4}), {}},
      {"sizes list too short", table({6, 6}, {10}), table({6, 6}, {10, 10}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MiniFrad::CombineColSizes(c.a, c.b), c.sizes) << c.label;
  }
}

TEST(CombineTest, TwoRowsThenThreeRowsWithRebasedOffsets) {
  const MiniFrad a = IntText({1, 2}, {"ab", "c"});
  const MiniFrad b = IntText({3, 4, 5}, {"def", "", TableBuilder::NullText()});
  // Exactly the bytes the caller must provide: 5 rows of 14, texts 3 + 4.
  std::vector<unsigned char> cells(5 * 14);
  std::vector<unsigned char> texts(7);
  ASSERT_TRUE(MiniFrad::Combine(a, b, cells.data(), texts.data()));

  // The id block comes first: five int32 cells, a's two then b's three.
  std::vector<int32_t> ids(5);
  bytestream::DecodeScalarArray(reinterpret_cast<const char*>(cells.data()), 5, ids.data());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  std::vector<uint64_t> offsets;
  std::vector<uint16_t> lengths(5);
  // The offsets start at 5 * 4 = 20, after the id block, and the lengths at 20 + 5 * 8 = 60. a's
  // texts keep offsets 0 and 2; b's were 0, 3 and 3 and move by 3, the size of a's range, giving
  // 3, 6 and 6.
  for (int r = 0; r < 5; ++r) offsets.push_back(Offset(cells.data() + 5 * 4 + 8 * r));
  bytestream::DecodeScalarArray(reinterpret_cast<const char*>(cells.data()) + 5 * 12, 5, lengths.data());
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 2, 3, 6, 6}));
  EXPECT_EQ(lengths, (std::vector<uint16_t>{2, 1, 3, 0, 1}));
  // The empty text has length 0 and shares offset 6 with the null text, which has length 1 and
  // takes the seventh byte.
  EXPECT_EQ(std::string(texts.begin(), texts.end()), std::string("abcdef\0", 7));
}

TEST(CombineTest, TablesWithoutColumnsCombineWithNothingToWrite) {
  MiniFrad a;
  a.NbRows = 4;
  MiniFrad b;
  b.NbRows = 2;
  // With no columns RowSize is 0 and there are no text columns, so the planned cell and text sizes
  // are 0 and null destinations pass.
  EXPECT_TRUE(MiniFrad::Combine(a, b, nullptr, nullptr));
  // A row count that overflows is refused even without cells.
  a.NbRows = INT64_MAX;
  // INT64_MAX + 2 fails the overflow check on the summed row count in PlanCombine.
  EXPECT_FALSE(MiniFrad::Combine(a, b, nullptr, nullptr));
}

// Damage to one of the two tables, and whether Combine still goes ahead.
struct Damage {
  const char* label;
  void (*apply)(MiniFrad&);
  bool combines;
};

// Only the ColSizes entry combines, because SameShape compares column count, names, types and the
// five format fields but not declared sizes. The entries from cTileSize on damage storage and are
// refused by PlanCombine's layout and text-range checks before WriteCombined runs.
const Damage kDamages[] = {
    {"nothing", [](MiniFrad&) {}, true},
    {"declared sizes", [](MiniFrad& t) { t.ColSizes[1] = 7; }, true},
    {"display name", [](MiniFrad& t) { t.ColFormat[1].DisplayName = "other"; }, false},
    {"format code", [](MiniFrad& t) { t.ColFormat[0].Code = "0.0"; }, false},
    {"formula", [](MiniFrad& t) { t.ColFormat[0].Formula = "=A1"; }, false},
    {"theme", [](MiniFrad& t) { t.ColFormat[1].Theme = {1}; }, false},
    {"reference", [](MiniFrad& t) { t.ColFormat[1].Reference = "B2"; }, false},
    {"column name", [](MiniFrad& t) { t.ColNames[0] = "key"; }, false},
    {"type code", [](MiniFrad& t) { t.ColTypes[0] = 4; }, false},
    {"column count",
     [](MiniFrad& t) {
       t.NbCols = 1;
       t.ColNames.pop_back();
       t.ColTypes.pop_back();
       t.ColFormat.pop_back();
     },
     false},
    {"cTileSize other than rows times row size", [](MiniFrad& t) { t.cTileSize -= 1; }, false},
    {"row count other than the storage holds", [](MiniFrad& t) { t.NbRows += 1; }, false},
    {"stale column offsets", [](MiniFrad& t) { t.ColOffsets[1] = 8; }, false},
    {"stale row size", [](MiniFrad& t) { t.RowSize = 18; }, false},
    {"last text beyond cMint", [](MiniFrad& t) { t.cMintSize -= 1; }, false},
    {"a text beyond its column's range", [](MiniFrad& t) { SetLength(t, 0, 1, 500); }, false},
    {"first and last texts swapped",
     [](MiniFrad& t) {
       const uint64_t first = Offset(t.GetCTilePtr(0, 1, 0));
       SetOffset(t, 0, 1, Offset(t.GetCTilePtr(1, 1, 0)));
       SetOffset(t, 1, 1, first);
     },
     false},
    {"offset far outside cMint", [](MiniFrad& t) { SetOffset(t, 1, 1, UINT64_MAX - 1); }, false},
};

TEST(CombineTest, RefusesDifferentShapesAndStorageItCannotRead) {
  for (const Damage& d : kDamages) {
    for (const bool damageFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << d.label << (damageFirst ? " in a" : " in b"));
      MiniFrad a = IntText({1, 2}, {"ab", "cde"});
      MiniFrad b = IntText({3, 4}, {"f", "gh"});
      d.apply(damageFirst ? a : b);
      // Filled with a marker that a refused combine must leave alone.
      std::vector<unsigned char> cells(4 * 14 + 16, 0x5A);
      std::vector<unsigned char> texts(8 + 16, 0x5A);
      EXPECT_EQ(MiniFrad::Combine(a, b, cells.data(), texts.data()), d.combines);
      if (!d.combines) {
        EXPECT_EQ(cells, std::vector<unsigned char>(cells.size(), 0x5A));
        EXPECT_EQ(texts, std::vector<unsigned char>(texts.size(), 0x5A));
      }
    }
  }
}

TEST(CombineTest, RefusesMissingDestinations) {
  const MiniFrad a = IntText({1}, {"ab"});
  const MiniFrad b = IntText({2}, {"c"});
  std::vector<unsigned char> cells(2 * 14);
  std::vector<unsigned char> texts(3);
  // Here the plan needs 28 cell bytes and 3 text bytes, so a null pointer for either is refused.
  EXPECT_FALSE(MiniFrad::Combine(a, b, nullptr, texts.data()));
  EXPECT_FALSE(MiniFrad::Combine(a, b, cells.data(), nullptr));
  // Only empty texts: nothing goes to the text destination.
  const MiniFrad c = IntText({1}, {""});
  // c's only text is empty, so each range has size 0, textBytes is 0 and a null text destination
  // is accepted.
  EXPECT_TRUE(MiniFrad::Combine(c, c, cells.data(), nullptr));
}

// Two text columns whose slots share heap bytes claim more room than the two
// heaps hold together: writing both ranges would overrun the destination.
TEST(CombineTest, RefusesTextColumnsSharingBytesBeyondTheHeap) {
  TableBuilder builder(2);
  // Two text columns give a row size of 20; the heap is "abcdefgh", 8 bytes.
  builder.Text("x", {"ab", "cd"}).Text("y", {"ef", "gh"});
  MiniFrad shared = testsupport::OwnedTable(builder);
  // Column y's slots now point at x's texts "ab" and "cd", keeping their lengths of 2.
  SetOffset(shared, 0, 1, 0);
  SetOffset(shared, 1, 1, 2);
  // Both columns now cover bytes 0 to 4; the same heap size still holds them
  // once each, so that combines.
  std::vector<unsigned char> cells(4 * 20);
  std::vector<unsigned char> texts(16);
  // Per table the two ranges use 4 + 4 = 8 bytes, within cMintSize 8, and textBytes is 16 for the
  // pair, the size of `texts`.
  EXPECT_TRUE(MiniFrad::Combine(shared, shared, cells.data(), texts.data()));
  // Cut to the bytes the columns share, the ranges add up to twice the heap.
  shared.cMintSize = 4;
  // The ranges still use 8 bytes per table, now more than cMintSize 4, so PlanCombine refuses
  // although each range alone ends at byte 4 and fits.
  EXPECT_FALSE(MiniFrad::Combine(shared, shared, cells.data(), texts.data()));
}

// Each test runs once per storage mode of testsupport::ModeStream.
class CombineToByteStreamTest : public ::testing::TestWithParam<StorageMode> {};

TEST_P(CombineToByteStreamTest, StoredTableHoldsFirstRowsThenSecond) {
  const MiniFrad a = Mixed(5, 1);
  const MiniFrad b = Mixed(3, 2);
  testsupport::ModeStream stream(GetParam());
  ASSERT_TRUE(MiniFrad::CombineToByteStream(*stream, a, b, "both"));
  stream.Bytes();
  std::vector<std::string> keys;
  // The record keys in stream order: the table's metadata first, then the cell and text records.
  for (unsigned long i = 0; i < stream->Records.size(); ++i) keys.push_back(stream->GetRecordKey(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Name", "NbCols", "NbRows", "ColNames", "ColTypes", "ColSizes",
                                            "ColFormat", "cTile", "cMint"}));
  MiniFrad combined;
  ASSERT_TRUE(combined.Load(&*stream, true));
  EXPECT_EQ(combined.Name, "both");
  EXPECT_EQ(combined.ColFormat[0].Formula, "=B1*2");
  // The stored heap is heapBytes, the two heaps' sizes added, not just the bytes the texts fill.
  EXPECT_EQ(combined.cMintSize, a.cMintSize + b.cMintSize);
  ExpectRowsOfBoth(a, b, combined);
}

TEST_P(CombineToByteStreamTest, RefusalWritesNothing) {
  const MiniFrad a = Mixed(2, 1);
  MiniFrad b = Mixed(2, 2);
  // Column 5 is "city"; only its display name differs, so SameShape fails and CombineToByteStream
  // returns before any record is written.
  b.ColFormat[5].DisplayName = "town";
  testsupport::ModeStream stream(GetParam());
  EXPECT_FALSE(MiniFrad::CombineToByteStream(*stream, a, b, "both"));
  EXPECT_TRUE(stream->Records.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, CombineToByteStreamTest, ::testing::Values(sm_records, sm_buffer, sm_file),
                         testsupport::ModeName);

TEST(CombineToByteStreamCasesTest, ViewStreamRefuses) {
  const MiniFrad a = Mixed(2, 1);
  // A view stream; CombineToByteStream checks IsView before planning.
  ByteStream view(true);
  EXPECT_FALSE(MiniFrad::CombineToByteStream(view, a, a, "x"));
  EXPECT_TRUE(view.Records.empty());
}

// Texts out of row order inside the column's range are still copied with
// their rows; only texts outside the range make Combine refuse.
TEST(CombineToByteStreamCasesTest, MiddleTextsOutOfOrderStayWithTheirRows) {
  MiniFrad a = IntText({1, 2, 3, 4}, {"a", "bb", "ccc", "d"});
  // Heap "abbcccd": row 1 now names "ccc" and row 2 "bb".
  SetOffset(a, 1, 1, 3);
  SetLength(a, 1, 1, 3);
  SetOffset(a, 2, 1, 1);
  SetLength(a, 2, 1, 2);
  const MiniFrad b = IntText({5}, {"e"});
  ByteStream stream(false);
  // b comes first: its heap "e" is one byte, so a's texts start at 1 and each of a's offsets moves
  // by 1. a's range runs from row 0's offset 0 to row 3's end at 7, and the swapped middle rows
  // lie inside it.
  ASSERT_TRUE(MiniFrad::CombineToByteStream(stream, b, a, ""));
  MiniFrad combined;
  ASSERT_TRUE(combined.Load(&stream, true));
  std::vector<std::string> words;
  for (long r = 0; r < combined.NbRows; ++r) words.push_back(Text(combined, 1, r));
  EXPECT_EQ(words, (std::vector<std::string>{"e", "a", "ccc", "bb", "d"}));
}

// A table working inside the target stream: writing the combined records
// there may move or shadow its cells, so they are read before anything moves.
TEST(CombineToByteStreamCasesTest, SourceLivingInTheTargetStream) {
  const MiniFrad original = Mixed(4, 3);
  for (const StorageMode mode : {sm_buffer, sm_file}) {
    SCOPED_TRACE(mode);
    testsupport::ModeStream stream(mode);
    original.AddToByteStream(*stream, "");
    MiniFrad inStream;
    // Loaded writable, so the table's cells and texts live in the stream's own records.
    ASSERT_TRUE(inStream.Load(&*stream, false));
    ASSERT_EQ(inStream.Stream, &*stream);
    // The same table is both sources, so the records being read are in the stream the combined
    // records are written to.
    ASSERT_TRUE(MiniFrad::CombineToByteStream(*stream, inStream, inStream, "twice"));
    stream.Bytes();
    MiniFrad combined;
    ASSERT_TRUE(combined.Load(&*stream, true));
    EXPECT_EQ(combined.Name, "twice");
    ExpectRowsOfBoth(original, original, combined);
  }
}

// Appends `junk` to the table's heap: bytes no text refers to.
void AppendUnreferenced(MiniFrad& t, const std::string& junk) {
  // ResizeCMint grows the heap and the new bytes get `junk`; no slot is changed, so no text refers
  // to them.
  const uint64_t end = t.cMintSize;
  ASSERT_TRUE(t.ResizeCMint(end + junk.size()));
  std::memcpy(t.cMint + end, junk.data(), junk.size());
}

// Row i of `out` holds row picks[i] of `source`.
void ExpectPickedRows(const MiniFrad& source, const std::vector<long>& picks, const MiniFrad& out) {
  ASSERT_EQ(out.NbRows, static_cast<int64_t>(picks.size()));
  for (size_t i = 0; i < picks.size(); ++i) {
    // Each output row is compared through a one-row view of `out` with its source row.
    SCOPED_TRACE(testing::Message() << "row " << i << " from row " << picks[i]);
    ByteStream holder(false);
    testsupport::ExpectSameRows(source, picks[i], RowsOf(out, static_cast<long>(i), 1, holder));
  }
}

// Sums the lengths of the chosen rows' texts, counting a repeated row each time: the packed heap
// size GenerateFromRows must produce.
uint64_t TextBytes(const MiniFrad& t, const std::vector<long>& rows) {
  uint64_t total = 0;
  for (long c = 0; c < t.NbCols; ++c) {
    if (column_types_lookup[t.ColTypes[c]].StorageType != st_text) continue;
    for (const long r : rows) {
      unsigned short length = 0;
      t.GetCMintPtr(r, c, length);
      total += length;
    }
  }
  return total;
}

TEST(GenerateFromRowsTest, PicksRowsInAnyOrderOrRefusesIndicesOutsideTheTable) {
  struct Case {
    std::vector<long> rows;
    bool made;
  };
  const Case cases[] = {
      {{2, 0, 2}, true}, {{0, 1, 2}, true}, {{1, 1, 1, 1}, true},      {{}, true},
      {{3}, false},      {{0, -1}, false},  {{2, LONG_MAX, 0}, false}, {{LONG_MIN}, false},
  };
  const MiniFrad table = Mixed(3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    const MiniFrad out = table.GenerateFromRows(c.rows.data(), c.rows.size(), "picked", "");
    // A refusal returns the default table before New is called, so nothing is loaded.
    ASSERT_EQ(out.Loaded, c.made);
    if (!c.made) {
      EXPECT_EQ(out.NbCols, 0);
      EXPECT_EQ(out.NbRows, 0);
      continue;
    }
    EXPECT_EQ(out.Name, "picked");
    EXPECT_EQ(out.Backing, MiniFrad::kOwnBuffers);
    EXPECT_EQ(out.ColNames, table.ColNames);
    EXPECT_EQ(out.ColSizes, table.ColSizes);
    EXPECT_EQ(out.ColFormat[0].Reference, "Sheet!A1");
    // Every picked text has its own copy, packed.
    EXPECT_EQ(out.cMintSize, TextBytes(table, c.rows));
    ExpectPickedRows(table, c.rows, out);
  }
}

TEST(GenerateFromRowsTest, RepeatedRowsGetTheirOwnTexts) {
  const MiniFrad table = IntText({7, 8, 9}, {"x", "yy", "zzz"});
  const std::vector<long> rows = {2, 0, 2};
  const MiniFrad out = table.GenerateFromRows(rows.data(), rows.size(), "", "");
  ASSERT_TRUE(out.Loaded);
  // PackChosenTexts copies column by column and row by row: "zzz" to 0, "x" to 3, the repeated
  // "zzz" to 4, so each pick has its own copy.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.cMint), out.cMintSize), "zzzxzzz");
  EXPECT_EQ(Offset(out.GetCTilePtr(2, 1, 0)), 4u);
  EXPECT_EQ(Text(out, 1, 2), "zzz");
}

TEST(GenerateFromRowsTest, RefusesTextsOutsideTheHeapOnlyWhenPicked) {
  MiniFrad table = IntText({1, 2, 3}, {"a", "b", "c"});
  // Row 1's text now starts past the 3-byte heap; SizeChosenRows checks only the chosen rows, so
  // {0, 2} is made and {0, 1} refused.
  SetOffset(table, 1, 1, 40);
  const std::vector<long> clean = {0, 2};
  const MiniFrad out = table.GenerateFromRows(clean.data(), clean.size(), "", "");
  ASSERT_TRUE(out.Loaded);
  ExpectPickedRows(table, clean, out);
  const std::vector<long> damaged = {0, 1};
  EXPECT_FALSE(table.GenerateFromRows(damaged.data(), damaged.size(), "", "").Loaded);
  // A null index array with a non-zero count is refused.
  EXPECT_FALSE(table.GenerateFromRows(static_cast<const long*>(nullptr), 2, "", "").Loaded);
}

// Counts whose row count or cell block cannot be represented are refused
// before a single index is read (the array holds one row only).
TEST(GenerateFromRowsTest, RefusesCountsBeyondAddressableRows) {
  const MiniFrad table = Mixed(2, 1);
  const long row = 0;
  // The first two counts exceed INT64_MAX; (2^62) + 1 fits, but times RowSize, which the int
  // column alone makes at least 4, it overflows 64 bits.
  for (const unsigned long count : {ULONG_MAX, 1ul << 63, (1ul << 62) + 1}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(table.GenerateFromRows(&row, count, "", "").Loaded);
  }
}

TEST(GenerateFromRowsTest, FileBackedResultAndNoFilesForARefusal) {
  const MiniFrad table = Mixed(4, 2);
  testsupport::TempDir dir;
  const std::vector<long> bad = {0, 4};
  // Index 4 lies outside the 4-row table, so SizeChosenRows refuses before New and no files
  // appear.
  EXPECT_FALSE(table.GenerateFromRows(bad.data(), bad.size(), "picked", dir.Path().string()).Loaded);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

  const std::vector<long> rows = {3, 1};
  const MiniFrad out = table.GenerateFromRows(rows.data(), rows.size(), "picked", dir.Path().string());
  ASSERT_TRUE(out.Loaded);
  EXPECT_EQ(out.Backing, MiniFrad::kFiles);
  ExpectPickedRows(table, rows, out);
  // The cell file is named from `name` with ".cTile" in `path` and holds the table's cell bytes.
  EXPECT_EQ(testsupport::ReadFile(dir.File("picked.cTile")),
            std::string(reinterpret_cast<const char*>(out.cTile), out.cTileSize));
}

// Unreferenced heap bytes (here a text no row names any more, and a tail)
// are not carried into a table made of rows.
TEST(GenerateFromMaskTest, AllOnesGivesAPackedCopy) {
  const MiniFrad packed = IntText({1, 2, 3}, {"keep", "b", "tail"});
  MiniFrad loose = IntText({1, 2, 3}, {"keep", "drop", "tail"});
  // Row 1 now names a "b" appended after "tail": "drop" and "!!" are
  // referenced by no row.
  AppendUnreferenced(loose, "b!!");
  // The heap was "keepdroptail", 12 bytes, so the appended "b" starts at offset 12.
  SetOffset(loose, 1, 1, 12);
  SetLength(loose, 1, 1, 1);
  const bool ones[] = {true, true, true};
  const MiniFrad out = loose.GenerateFromMask(ones, "table", "");
  ASSERT_TRUE(out.Loaded);
  // The all-ones mask packs "keep", "b" and "tail" into one heap, just as the table built from
  // those texts holds them.
  testsupport::ExpectSameTable(packed, out);
}

TEST(GenerateFromMaskTest, SelectsRowsWhoseMaskByteIsNotZero) {
  const MiniFrad table = Mixed(5, 3);
  struct Case {
    std::vector<unsigned char> mask;
    std::vector<long> rows;
  };
  // Mask bytes are read as bytes, so 2 and 255 select their rows as 1 does.
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, {}},
      {{1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}},
      {{0, 1, 0, 0, 1}, {1, 4}},
      {{2, 0, 255, 0, 0}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rows));
    const MiniFrad out = table.GenerateFromMask(reinterpret_cast<const bool*>(c.mask.data()), "", "");
    ASSERT_TRUE(out.Loaded);
    EXPECT_EQ(out.NbCols, table.NbCols);
    EXPECT_EQ(out.ColTypes, table.ColTypes);
    ExpectPickedRows(table, c.rows, out);
  }
  // A null mask is refused only when there are rows; for an empty table no byte is read and an
  // empty table is made.
  EXPECT_FALSE(table.GenerateFromMask(nullptr, "", "").Loaded);
  EXPECT_TRUE(MiniFrad().GenerateFromMask(nullptr, "", "").Loaded);
}

// The storage a table's rows live in, for DeleteRows.
enum class Home { kMemory, kStreamBuffer, kStreamFile, kFiles };

std::string HomeName(const ::testing::TestParamInfo<Home>& info) {
  // Names in enumerator order, indexed by the parameter.
  const char* names[] = {"Memory", "StreamBuffer", "StreamFile", "Files"};
  return names[static_cast<int>(info.param)];
}

class DeleteRowsTest : public ::testing::TestWithParam<Home> {
 protected:
  // Ten rows of Mixed in the storage under test.
  MiniFrad& Table() {
    // Each call builds a fresh ten-row table in the home under test, so every case starts from the
    // same rows.
    const MiniFrad ten = Mixed(10, 4);
    const Home home = GetParam();
    if (home == Home::kMemory) {
      table_ = Mixed(10, 4);
    } else if (home == Home::kFiles) {
      std::vector<long> all(10);
      for (long r = 0; r < 10; ++r) all[static_cast<size_t>(r)] = r;
      // A new pair of files each time: the previous table still maps its own.
      const std::string name = "ten" + std::to_string(made_++);
      table_ = ten.GenerateFromRows(all.data(), all.size(), name, dir_.Path().string());
      EXPECT_EQ(table_.Backing, MiniFrad::kFiles);
    } else {
      stream_ = std::make_unique<testsupport::ModeStream>(home == Home::kStreamBuffer ? sm_buffer : sm_file);
      ten.AddToByteStream(**stream_, "");
      EXPECT_TRUE(table_.Load(&**stream_, false));
      // The table is loaded writable, so DeleteRows works inside the stream's records and keeps
      // the stream's row count in step.
      EXPECT_EQ(table_.Stream, &**stream_);
    }
    return table_;
  }
  // For a table inside a stream, the table stored there now.
  void ExpectStreamHolds(const std::vector<long>& rows) {
    // Tables not living in a stream have nothing stored to check.
    if (!stream_) return;
    MiniFrad stored;
    ASSERT_TRUE(stored.Load(&**stream_, true));
    ExpectPickedRows(Mixed(10, 4), rows, stored);
  }

  testsupport::TempDir dir_;
  int made_ = 0;
  std::unique_ptr<testsupport::ModeStream> stream_;
  MiniFrad table_;
};

TEST_P(DeleteRowsTest, RemovesListedRowsInsideTheTable) {
  struct Case {
    std::vector<long> indices;
    std::vector<long> kept;
  };
  const Case cases[] = {
      {{5, -1, 99}, {0, 1, 2, 3, 4, 6, 7, 8, 9}}, {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{9, 0, 0, 9}, {1, 2, 3, 4, 5, 6, 7, 8}},   {{LONG_MIN, 10, LONG_MAX}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
  };
  const MiniFrad original = Mixed(10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.indices));
    MiniFrad& table = Table();
    const std::vector<std::string> names = table.ColNames;
    ASSERT_TRUE(table.DeleteRows(c.indices));
    EXPECT_EQ(table.ColNames, names);
    EXPECT_EQ(table.ColFormat[0].Formula, "=B1*2");
    // The table must stay consistent with its storage after every deletion.
    EXPECT_TRUE(table.Validate(true));
    ExpectPickedRows(original, c.kept, table);
    ExpectStreamHolds(c.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Homes, DeleteRowsTest,
                         ::testing::Values(Home::kMemory, Home::kStreamBuffer, Home::kStreamFile,
                                           Home::kFiles),
                         HomeName);

TEST(DeleteRowsCasesTest, ReadOnlyTableRefuses) {
  ByteStream stream(false);
  Mixed(3, 1).AddToByteStream(stream, "");
  MiniFrad borrowed;
  ASSERT_TRUE(borrowed.Load(&stream, true));
  // A read-only table is refused before anything is built, and NbRows stays 3.
  EXPECT_FALSE(borrowed.DeleteRows({1}));
  EXPECT_EQ(borrowed.NbRows, 3);
}

// A linked table cannot resize its records: the rows stay as they were.
TEST(DeleteRowsCasesTest, StorageThatCannotResizeKeepsItsRows) {
  const MiniFrad original = Mixed(4, 1);
  MiniFrad linked = Mixed(4, 1);
  testsupport::ModeStream stream(sm_buffer);
  ASSERT_TRUE(linked.LinkToByteStream(*stream, ""));
  ASSERT_FALSE(linked.ReadOnly);
  // Linking leaves the old buffers; fill the records from them.
  std::memcpy(linked.cTile, linked.cTileBuffer.Data, linked.cTileSize);
  std::memcpy(linked.cMint, linked.cMintBuffer.Data, linked.cMintSize);
  // A linked table is not kOwnBuffers, so the rows go through TakeRowsInPlace; a resize that fails
  // and leaves cTile where it was returns false with the table unchanged.
  EXPECT_FALSE(linked.DeleteRows({1}));
  ExpectPickedRows(original, {0, 1, 2, 3}, linked);
}

// A stream that stops taking writes loses the cell record while it resizes:
// nothing is copied to the missing block and the table is left without rows.
TEST(DeleteRowsCasesTest, RefusedStorageLeavesTheTableAsItWas) {
  // The stream stops taking writes: the cells cannot be resized, so nothing
  // is copied and every row stays.
  testsupport::ModeStream stream(sm_buffer);
  Mixed(4, 1).AddToByteStream(*stream, "");
  MiniFrad table;
  ASSERT_TRUE(table.Load(&*stream, false));
  const std::string before = Text(table, 1, 3);
  // The stream now refuses writes, so resizing the table's records inside it fails.
  stream->IsView = true;
  EXPECT_FALSE(table.DeleteRows({1}));
  EXPECT_EQ(table.NbRows, 4);
  EXPECT_TRUE(table.Validate(true));
  EXPECT_EQ(Text(table, 1, 3), before);
}

TEST(CombineToMiniFradTest, TwoRowsThenThreeRowsKeepingTheSummedHeap) {
  MiniFrad a = IntText({1, 2}, {"ab", "c"});
  AppendUnreferenced(a, "junk");
  MiniFrad b = IntText({3, 4, 5}, {"def", "", TableBuilder::NullText()});
  // SameShape ignores ColSizes, so the tables still combine; CombineColSizes takes 5000 for the
  // text column and keeps a's 4 for the id column.
  b.ColSizes[1] = 5000;
  const MiniFrad out = MiniFrad::CombineToMiniFrad(a, b, "both");
  ASSERT_TRUE(out.Loaded);
  EXPECT_EQ(out.Name, "both");
  EXPECT_EQ(out.Backing, MiniFrad::kOwnBuffers);
  EXPECT_EQ(out.ColSizes, (std::vector<int32_t>{4, 5000}));
  EXPECT_EQ(out.cMintSize, a.cMintSize + b.cMintSize);
  // The texts, then zeros where the junk's room is.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.cMint), out.cMintSize),
            std::string("abcdef\0\0\0\0\0", 11));
  ExpectRowsOfBoth(a, b, out);
}

TEST(CombineToMiniFradTest, FormatsComeFromTheFirstTable) {
  const MiniFrad a = Mixed(2, 1);
  const MiniFrad b = Mixed(3, 2);
  const MiniFrad out = MiniFrad::CombineToMiniFrad(a, b, "");
  ASSERT_TRUE(out.Loaded);
  EXPECT_EQ(out.ColFormat[0].Theme, (std::vector<int>{4, 0, -9}));
  // The date-time column renders with its format.
  EXPECT_EQ(Text(out, 4, 0), Text(a, 4, 0));
  EXPECT_EQ(Text(out, 4, 4), Text(b, 4, 2));
  ExpectRowsOfBoth(a, b, out);
}

TEST(CombineToMiniFradTest, RefusalGivesAnEmptyTable) {
  const MiniFrad a = IntText({1}, {"a"});
  MiniFrad b = IntText({2}, {"b"});
  b.ColFormat[1].DisplayName = "other";
  const MiniFrad out = MiniFrad::CombineToMiniFrad(a, b, "both");
  // A refused combine returns a default table, so even the requested name is not set.
  EXPECT_FALSE(out.Loaded);
  EXPECT_EQ(out.NbCols, 0);
  EXPECT_EQ(out.Name, "");
}

// The same combined table through a stream and a file, and made in memory.
TEST(CombineToMiniFradTest, EqualsTheStoredCombinationCellByCell) {
  MiniFrad a = Mixed(6, 1);
  // Unreferenced bytes make the heap larger than the texts, so both paths must zero the same tail
  // to agree.
  AppendUnreferenced(a, "left over");
  const MiniFrad b = Mixed(4, 2);
  const MiniFrad made = MiniFrad::CombineToMiniFrad(a, b, "both");
  ASSERT_TRUE(made.Loaded);

  ByteStream stream(false);
  ASSERT_TRUE(MiniFrad::CombineToByteStream(stream, a, b, "both"));
  testsupport::TempDir dir;
  const std::string path = dir.File("both.vorla");
  stream.Save(path);
  testsupport::TableFile stored(path);
  // The table saved through the stream and reopened from the file must equal the one made in
  // memory, both as tables and row by row.
  testsupport::ExpectSameTable(made, *stored);
  testsupport::ExpectSameRows(made, 0, *stored);
}

}  // namespace
