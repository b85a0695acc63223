/*
 * These tests check the three row formats through Encoder. Each test builds a table with
 * TableBuilder, loads it through the fixture and compares the encoded rows with literal bytes. The
 * cases cover one cell of each kind in JSON and CSV, later rows, and agreement with EncodeMessage.
 * They also cover a CellShift, unreadable cells and rows, EncodeRows against Encode, and zero
 * allocation once the output string has grown.
 */
#include "rowformat/row_encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rowformat/message_encoder.h"
#include "table/mini_frad.h"
#include "testing/alloc_count.h"
#include "testing/table_builder.h"
#include "testing/text_outside_heap.h"

namespace {

using testsupport::TableBuilder;

// The table's null sentinels are reinterpreted as float and double bit patterns, so that a float
// or double column can hold a null cell.
constexpr float kFloatNull = std::bit_cast<float>(_null_value_float);
constexpr double kDoubleNull = std::bit_cast<double>(_null_value_bigfloat);
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kNoon = 1706702400000000000;  // 2024-01-31 12:00:00

// Loads the table built by a TableBuilder; the stream keeps the cells the table borrows.
class RowFormatsTest : public ::testing::Test {
 protected:
  // Each call replaces both the stream and the table. A reference returned by an earlier Load
  // therefore sees the table that was loaded last.
  MiniFrad& Load(const TableBuilder& b) {
    stream_ = ByteStream(false);
    table_ = MiniFrad();
    b.AddRecords(stream_);
    EXPECT_TRUE(table_.Load(&stream_, true));
    return table_;
  }
  // Row `row` as the encoder of `format` writes it; "!" when the encoder fails.
  std::string EncodeRow(const TableBuilder& b, RowFormat::Format format, long row = 0) {
    std::string out;
    // A fresh encoder is made for every call, since an encoder is tied to the table's columns. No
    // expected value is "!", so a failed encode always shows as a mismatch.
    return RowFormat::Encoder(Load(b), format).Encode(row, out) ? out : "!";
  }

  ByteStream stream_{false};
  MiniFrad table_;
};

// Each case is checked in both formats. A NaN or infinity is null in JSON but spelled out in CSV.
// A null is an empty CSV field, while the empty text is written as "" so that the two stay
// distinct.
TEST_F(RowFormatsTest, WhatEachCellContributes) {
  struct Case {
    const char* what;
    TableBuilder table;
    std::string json;
    std::string csv;
  };
  const Case cases[] = {
      {"int", TableBuilder(1).Int32("v", {-12}), R"({"v":-12})", "-12"},
      {"null int", TableBuilder(1).Int32("v", {_null_value_int}), R"({"v":null})", ""},
      {"big int", TableBuilder(1).Int64("v", {-(1L << 62)}), R"({"v":-4611686018427387904})",
       "-4611686018427387904"},
      {"null big int", TableBuilder(1).Int64("v", {_null_value_bigint}), R"({"v":null})", ""},
      {"float, shortest", TableBuilder(1).Float("v", {0.1f}), R"({"v":0.1})", "0.1"},
      {"float nan", TableBuilder(1).Float("v", {std::nanf("")}), R"({"v":null})", "nan"},
      {"float inf", TableBuilder(1).Float("v", {INFINITY}), R"({"v":null})", "inf"},
      {"null float", TableBuilder(1).Float("v", {kFloatNull}), R"({"v":null})", ""},
      // Every digit that tells the double apart, unlike the row message's 1234.57.
      {"big float, shortest", TableBuilder(1).Double("v", {1234.56999999}), R"({"v":1234.56999999})",
       "1234.56999999"},
      {"big float tiny", TableBuilder(1).Double("v", {-1e-300}), R"({"v":-1e-300})", "-1e-300"},
      {"big float nan", TableBuilder(1).Double("v", {std::nan("")}), R"({"v":null})", "nan"},
      {"big float -inf", TableBuilder(1).Double("v", {-kInf}), R"({"v":null})", "-inf"},
      {"null big float", TableBuilder(1).Double("v", {kDoubleNull}), R"({"v":null})", ""},
      {"text", TableBuilder(1).Text("v", {"hello"}), R"({"v":"hello"})", "hello"},
      {"quotes and comma", TableBuilder(1).Text("v", {"say \"hi\", ok"}), R"({"v":"say \"hi\", ok"})",
       R"("say ""hi"", ok")"},
      {"line breaks", TableBuilder(1).Text("v", {"a\nb\r\nc"}), R"({"v":"a\nb\r\nc"})", "\"a\nb\r\nc\""},
      {"backslash", TableBuilder(1).Text("v", {"c:\\dir\\"}), R"({"v":"c:\\dir\\"})", "c:\\dir\\"},
      {"control bytes", TableBuilder(1).Text("v", {"\x01\t\x1f"}), R"({"v":"\u0001\t\u001f"})",
       "\x01\t\x1f"},
      {"utf-8", TableBuilder(1).Text("v", {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"}),
       "{\"v\":\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"}", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"invalid utf-8", TableBuilder(1).Text("v", {"a\xFF"}), "{\"v\":\"a\xEF\xBF\xBD\"}", "a\xFF"},
      {"the text NULL", TableBuilder(1).Text("v", {"NULL"}), R"({"v":"NULL"})", "NULL"},
      {"null text", TableBuilder(1).Text("v", {TableBuilder::NullText()}), R"({"v":null})", ""},
      {"empty text", TableBuilder(1).Text("v", {""}), R"({"v":""})", R"("")"},
      {"url text", TableBuilder(1).Text("v", {"http://x?a=1,2"}, 12), R"({"v":"http://x?a=1,2"})",
       R"("http://x?a=1,2")"},
      {"date-time", TableBuilder(1).DateTime("v", {kNoon}, "yyyy-mm-dd HH:mm:ss"),
       R"({"v":"2024-01-31 12:00:00"})", "2024-01-31 12:00:00"},
      {"date-time, own format", TableBuilder(1).DateTime("v", {kNoon + 5000}, "dd/mm/yyyy HH:mm:ss.nss"),
       R"({"v":"31/01/2024 12:00:00.000005000"})", "31/01/2024 12:00:00.000005000"},
      {"null date-time", TableBuilder(1).DateTime("v", {_null_value_bigint}, ""), R"({"v":null})", ""},
      // A table needs cell bytes in every row, so a classless column sits beside a number.
      {"NULL column", TableBuilder(1).Classless("v", 1).Int32("n", {1}), R"({"v":null,"n":1})", ",1"},
      {"columns in order", TableBuilder(1).Int32("a", {1}).Text("b", {"x"}).Text("c", {""}),
       R"({"a":1,"b":"x","c":""})", R"(1,x,"")"},
      {"names escaped", TableBuilder(1).Int32("q\"\\\n", {1}), R"({"q\"\\\n":1})", "1"},
      {"no columns", TableBuilder(0), "{}", ""},
  };
  // SCOPED_TRACE adds the case's name to any failure reported inside the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeRow(c.table, RowFormat::Format::kJson), c.json);
    EXPECT_EQ(EncodeRow(c.table, RowFormat::Format::kCsv), c.csv);
  }
}

// A table of every cell kind over several rows, nulls and specials spread across them.
TableBuilder EveryKind() {
  // Four rows, with each special value placed in a different row, so that a cell read from the
  // wrong row gives a visible difference.
  TableBuilder b(4);
  b.Int32("id", {1, _null_value_int, -3, 4})
      .Int64("big", {1L << 40, -7, _null_value_bigint, 0})
      .Float("f", {1.5f, kFloatNull, std::nanf(""), -INFINITY})
      .Double("d", {0.1, kInf, kDoubleNull, std::nan("")})
      .Text("name", {"plain", "a,\"b\"\r\nc", TableBuilder::NullText(), ""})
      .Text("path", {"c:\\x", "\x01\x7f", "\xC3\xA9", "NULL"})
      .DateTime("when", {kNoon, _null_value_bigint, 0, kNoon + 123456000}, "yyyy-mm-dd HH:mm:ss.uss");
  return b;
}

// Rows past the first: each cell is read from its own row.
TEST_F(RowFormatsTest, LaterRowsOfEveryKind) {
  // In row 1, `d` is infinite, so it is null in JSON but "inf" in CSV. The control byte 0x01 is
  // escaped in JSON, but 0x7f is left as it is.
  const TableBuilder b = EveryKind();
  EXPECT_EQ(EncodeRow(b, RowFormat::Format::kJson, 1),
            R"({"id":null,"big":-7,"f":null,"d":null,"name":"a,\"b\"\r\nc","path":"\u0001)"
            "\x7f"
            R"(","when":null})");
  EXPECT_EQ(EncodeRow(b, RowFormat::Format::kCsv, 1), ",-7,,inf,\"a,\"\"b\"\"\r\nc\",\x01\x7f,");
  // In row 2, the null text is an empty field rather than "", and a zero date-time is not null, so
  // it renders as a date.
  EXPECT_EQ(EncodeRow(b, RowFormat::Format::kCsv, 2), "-3,,nan,,,\xC3\xA9,1970-01-01 00:00:00.000000");
}

// The messages format must match EncodeMessage byte for byte on every row.
TEST_F(RowFormatsTest, MessagesAreTheRowMessages) {
  MiniFrad& table = Load(EveryKind());
  const RowFormat::Encoder encoder(table, RowFormat::Format::kMessages);
  std::string got;
  std::string expected;
  for (long row = 0; row < table.NbRows; ++row) {
    ASSERT_TRUE(encoder.Encode(row, got));
    RowFormat::EncodeMessage(table, row, expected);
    EXPECT_EQ(got, expected);
  }
}

// A row replayed moved in time: date-times move, a null one stays null, and the replaced cell is
// written in its column's form (quoted and escaped for a text, as it is for a number).
TEST_F(RowFormatsTest, AShiftMovesDateTimesAndReplacesOneCell) {
  // 5400 seconds times 10^9 is ninety minutes in nanoseconds, which moves a 12:00:00 cell to
  // 13:30:00.
  constexpr int64_t kNinetyMinutes = int64_t{5400} * 1000000000;
  MiniFrad& table = Load(TableBuilder(2)
                             .DateTime("when", {kNoon, _null_value_bigint}, "yyyy-mm-dd HH:mm:ss")
                             .Text("iso", {"2024-01-31T12:00:00Z", "x"})
                             .Int64("epoch", {1706702400000, _null_value_bigint}));
  struct Case {
    const char* what;
    long row;
    RowFormat::CellShift shift;
    std::string messages;
    std::string json;
    std::string csv;
  };
  // A shift here is written as the date-time offset, the column to replace and the replacement
  // text. The text column "iso" holds a date-like text but is not a date-time column, so it never
  // moves. Messages write a date-time unquoted and a null as NULL.
  const Case cases[] = {
      {"no shift", 0, {},
       R"({"when":2024-01-31 12:00:00,"iso":"2024-01-31T12:00:00Z","epoch":1706702400000})",
       R"({"when":"2024-01-31 12:00:00","iso":"2024-01-31T12:00:00Z","epoch":1706702400000})",
       "2024-01-31 12:00:00,2024-01-31T12:00:00Z,1706702400000"},
      {"date-times only", 0, {kNinetyMinutes},
       R"({"when":2024-01-31 13:30:00,"iso":"2024-01-31T12:00:00Z","epoch":1706702400000})",
       R"({"when":"2024-01-31 13:30:00","iso":"2024-01-31T12:00:00Z","epoch":1706702400000})",
       "2024-01-31 13:30:00,2024-01-31T12:00:00Z,1706702400000"},
      {"a text cell replaced", 0, {kNinetyMinutes, 1, "13:30 \"Z\""},
       R"({"when":2024-01-31 13:30:00,"iso":"13:30 \"Z\"","epoch":1706702400000})",
       R"({"when":"2024-01-31 13:30:00","iso":"13:30 \"Z\"","epoch":1706702400000})",
       "2024-01-31 13:30:00,\"13:30 \"\"Z\"\"\",1706702400000"},
      {"a number cell replaced", 0, {0, 2, "1706707800000"},
       R"({"when":2024-01-31 12:00:00,"iso":"2024-01-31T12:00:00Z","epoch":1706707800000})",
       R"({"when":"2024-01-31 12:00:00","iso":"2024-01-31T12:00:00Z","epoch":1706707800000})",
       "2024-01-31 12:00:00,2024-01-31T12:00:00Z,1706707800000"},
      {"a null date-time stays null", 1, {kNinetyMinutes}, R"({"when":NULL,"iso":"x","epoch":NULL})",
       R"({"when":null,"iso":"x","epoch":null})", ",x,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::pair<RowFormat::Format, const std::string*> formats[] = {
        {RowFormat::Format::kMessages, &c.messages}, {RowFormat::Format::kJson, &c.json}, {RowFormat::Format::kCsv, &c.csv}};
    for (const auto& [format, expected] : formats) {
      std::string out;
      // A new encoder is made for each format in each case. The shift applies only to this one
      // call.
      ASSERT_TRUE(RowFormat::Encoder(table, format).Encode(c.row, out, c.shift));
      EXPECT_EQ(out, *expected);
    }
  }
}

// A text whose bytes lie outside the text heap, and a row outside the table, cannot be
// encoded as JSON or CSV; the row message writes NULL instead.
TEST_F(RowFormatsTest, UnreadableCellsFailJsonAndCsv) {
  // In this table, row 0's text lies outside the text heap and row 1 reads "cd". The table has two
  // rows, so rows 2 and -1 are outside it.
  stream_ = ByteStream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  const struct {
    RowFormat::Format format;
    bool outsideHeap;
    bool outsideTable;
    const char* row1;
  } cases[] = {
      {RowFormat::Format::kJson, false, false, R"({"t":"cd"})"},
      {RowFormat::Format::kCsv, false, false, "cd"},
      {RowFormat::Format::kMessages, true, true, R"({"t":"cd"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    const RowFormat::Encoder encoder(table_, c.format);
    std::string out;
    // The two bools are the expected results: JSON and CSV fail, while messages succeed. The same
    // `out` is reused, so the final Encode must replace a partly written row completely.
    EXPECT_EQ(encoder.Encode(0, out), c.outsideHeap);
    EXPECT_EQ(encoder.Encode(2, out), c.outsideTable);
    EXPECT_EQ(encoder.Encode(-1, out), c.outsideTable);
    EXPECT_TRUE(encoder.Encode(1, out));
    EXPECT_EQ(out, c.row1);
  }
}

// The strings start with old content, which checks that EncodeRows replaces each string rather
// than appending to it.
TEST_F(RowFormatsTest, RowsEncodedTogetherMatchRowsEncodedOneByOne) {
  MiniFrad& table = Load(EveryKind());
  for (const auto format : {RowFormat::Format::kMessages, RowFormat::Format::kJson, RowFormat::Format::kCsv}) {
    const RowFormat::Encoder encoder(table, format);
    // The ranges cover all four rows, a pair in the middle and the last row alone.
    for (const auto& [first, count] : {std::pair{0L, 4L}, {1L, 2L}, {3L, 1L}}) {
      // Strings with old content, as a stream's reused batch slots hold.
      std::vector<std::string> together(static_cast<size_t>(count), "old content");
      ASSERT_TRUE(encoder.EncodeRows(first, together));
      for (long i = 0; i < count; ++i) {
        std::string alone;
        ASSERT_TRUE(encoder.Encode(first + i, alone));
        EXPECT_EQ(together[static_cast<size_t>(i)], alone)
            << "format " << static_cast<int>(format) << ", row " << first + i << " of " << first << "+" << count;
      }
    }
  }
}

// EncodeRows fails when any row in its range fails, whether that is a bad text or a row outside
// the table.
TEST_F(RowFormatsTest, RowsEncodedTogetherFailWhereOneByOneFails) {
  stream_ = ByteStream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream_);  // row 0's text lies outside the heap
  ASSERT_TRUE(table_.Load(&stream_, true));
  for (const auto format : {RowFormat::Format::kJson, RowFormat::Format::kCsv}) {
    const RowFormat::Encoder encoder(table_, format);
    std::vector<std::string> out(2);
    EXPECT_FALSE(encoder.EncodeRows(0, out)) << static_cast<int>(format);
    EXPECT_FALSE(encoder.EncodeRows(1, out)) << static_cast<int>(format);  // row 2 is outside the table
    // A span of one string starting at row 1 covers only the readable row, so it succeeds.
    EXPECT_TRUE(encoder.EncodeRows(1, std::span(out.data(), 1))) << static_cast<int>(format);
  }
  std::vector<std::string> messages(3);
  // Messages never fail: row 2, outside the table, gets a NULL cell.
  EXPECT_TRUE(RowFormat::Encoder(table_, RowFormat::Format::kMessages).EncodeRows(0, messages));
  EXPECT_EQ(messages[2], R"({"t":NULL})");
}

// The long text is chosen to need heap storage, so the output string's own buffer is exercised.
TEST_F(RowFormatsTest, SteadyStateEncodingAllocatesNothing) {
  TableBuilder b(3);
  b.Int32("id", {1, 2, 3})
      .Double("x", {0.125, 1e-7, kInf})
      .Text("name", {"a long text that does not fit in a short string", "b\n\"", TableBuilder::NullText()})
      .DateTime("when", {kNoon, 0, _null_value_bigint}, "yyyy-mm-dd HH:mm:ss.uss");
  MiniFrad& table = Load(b);
  for (const auto format : {RowFormat::Format::kMessages, RowFormat::Format::kJson, RowFormat::Format::kCsv}) {
    SCOPED_TRACE(static_cast<int>(format));
    const RowFormat::Encoder encoder(table, format);
    std::string out;
    // Warming up grows `out` to the capacity of the longest row, so the later passes must fit in
    // that capacity.
    for (long row = 0; row < 3; ++row) encoder.Encode(row, out);  // warm up
    const size_t before = testsupport::AllocationCount();
    for (int pass = 0; pass < 10; ++pass) {
      for (long row = 0; row < 3; ++row) encoder.Encode(row, out);
    }
    EXPECT_EQ(testsupport::AllocationCount(), before);
    // This checks that the passes actually wrote a row, so an unchanged allocation count cannot
    // come from encoding nothing.
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
