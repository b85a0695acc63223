/*
 * Tests row message encoding through EncodeMessage and MessageEncoder on tables that TableBuilder
 * writes as records and MiniFrad loads back. It checks what each kind of cell contributes, the
 * bare NULL written for text outside the heap and for rows outside the table, and that EncodeRows
 * matches Encode row by row. It also tests AppendMessageEscaped on fixed and random texts, and
 * checks that encoding in a loop stops allocating once the message has grown.
 */
#include "rowformat/message_encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "table/mini_frad.h"
#include "testing/alloc_count.h"
#include "testing/table_builder.h"
#include "testing/text_outside_heap.h"

namespace {

using testsupport::TableBuilder;

// Loads the table built by `b` and encodes row `row`.
class RowMessageTest : public ::testing::Test {
 protected:
  // stream_ is replaced with a new stream before the builder's records are added, so each call
  // loads only this builder's records into table_.
  std::string EncodeRow(const TableBuilder& b, long row) {
    stream_ = ByteStream(false);
    b.AddRecords(stream_);
    EXPECT_TRUE(table_.Load(&stream_, true));
    std::string message;
    RowFormat::EncodeMessage(table_, row, message);
    return message;
  }
  ByteStream stream_{false};
  MiniFrad table_;
};

TEST_F(RowMessageTest, WorkedExample) {
  TableBuilder b(1);
  b.Int32("id", {7}).Text("name", {"a\"b"}).Double("x", {0.25});
  // The quote in the text gets one backslash, and the names are quoted but the numbers are not.
  EXPECT_EQ(EncodeRow(b, 0), R"({"id":7,"name":"a\"b","x":0.25})");
}

TEST_F(RowMessageTest, WhatEachCellContributes) {
  // The null bit patterns, reinterpreted as float and double so that the builder stores those
  // exact bits.
  const double doubleNull = std::bit_cast<double>(_null_value_bigfloat);
  const float floatNull = std::bit_cast<float>(_null_value_float);
  struct Case {
    const char* what;
    TableBuilder table;
    const char* message;
  };
  // A null text is the quoted "NULL", while a column without a storage class or a table with no
  // rows gives a bare NULL, because row 0 then fails the encoder's in-table check.
  const Case cases[] = {
      {"int32", TableBuilder(1).Int32("v", {-12}), R"({"v":-12})"},
      {"int64", TableBuilder(1).Int64("v", {1L << 40}), R"({"v":1099511627776})"},
      {"float", TableBuilder(1).Float("v", {0.1f}), R"({"v":0.1})"},
      {"double", TableBuilder(1).Double("v", {1234.56999999}), R"({"v":1234.57})"},
      {"null int32", TableBuilder(1).Int32("v", {_null_value_int}), R"({"v":NULL})"},
      {"null int64", TableBuilder(1).Int64("v", {_null_value_bigint}), R"({"v":NULL})"},
      {"null float", TableBuilder(1).Float("v", {floatNull}), R"({"v":NULL})"},
      {"null double", TableBuilder(1).Double("v", {doubleNull}), R"({"v":NULL})"},
      {"date-time", TableBuilder(1).DateTime("v", {1706702400000000000}, "yyyy-mm-dd HH:mm:ss"),
       R"({"v":2024-01-31 12:00:00})"},
      {"null date-time", TableBuilder(1).DateTime("v", {_null_value_bigint}, ""), R"({"v":NULL})"},
      {"text", TableBuilder(1).Text("v", {"hello"}), R"({"v":"hello"})"},
      {"url text", TableBuilder(1).Text("v", {"http://x"}, 12), R"({"v":"http://x"})"},
      {"empty text", TableBuilder(1).Text("v", {""}), R"({"v":""})"},
      {"null text", TableBuilder(1).Text("v", {TableBuilder::NullText()}), R"({"v":"NULL"})"},
      // A table needs cell bytes in every row, so these sit beside a number.
      {"DROP column", TableBuilder(1).Int32("n", {1}).Classless("v", 0), R"({"n":1,"v":NULL})"},
      {"NULL column", TableBuilder(1).Classless("v", 1).Int32("n", {1}), R"({"v":NULL,"n":1})"},
      {"no rows", TableBuilder(0).Int32("a", {}).Text("b", {}), R"({"a":NULL,"b":NULL})"},
      {"no columns", TableBuilder(0), "{}"},
      {"escaped column name", TableBuilder(1).Int32("q\"\\", {1}), R"({"q\"\\":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeRow(c.table, 0), c.message);
  }
}

// Row 0's text lies outside the heap, so Text reports kOutside and a bare NULL is written; row 1
// reads normally.
TEST_F(RowMessageTest, TextOutsideTheHeapIsAnUnquotedNull) {
  stream_ = ByteStream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  std::string message;
  RowFormat::EncodeMessage(table_, 0, message);
  EXPECT_EQ(message, R"({"t":NULL})");
  RowFormat::EncodeMessage(table_, 1, message);
  EXPECT_EQ(message, R"({"t":"cd"})");
}

TEST_F(RowMessageTest, ARowOutsideTheTableIsAllNull) {
  TableBuilder b(1);
  b.Int32("id", {7}).Text("name", {"x"}).DateTime("t", {0}, "yyyy-mm-dd");
  // Rows -1 and 1 both lie outside a one-row table, so every column, the text and the date-time
  // included, is a bare NULL.
  for (const long row : {-1L, 1L}) EXPECT_EQ(EncodeRow(b, row), R"({"id":NULL,"name":NULL,"t":NULL})") << row;
}

TEST_F(RowMessageTest, RowsEncodedTogetherMatchRowsEncodedOneByOne) {
  // Every kind, nulls, a null and an empty text, texts that need escapes and texts of varied
  // lengths, so that each row's message grows differently from column to column.
  const double doubleNull = std::bit_cast<double>(_null_value_bigfloat);
  TableBuilder b(5);
  b.Int32("i", {1, _null_value_int, -7, 42, 0})
      .Text("t", {"plain", TableBuilder::NullText(), "", "quote \" and \\", std::string(300, 'x')})
      .Int64("l", {1L << 40, _null_value_bigint, -1, 0, 5})
      .Float("f", {0.5f, 1.25f, -3.0f, 0.1f, 7.0f})
      .Double("d", {0.25, doubleNull, 1234.56999999, -0.001, 1e300})
      .DateTime("when", {0, _null_value_bigint, 1706702400000000000, 1, 86400000000000}, "yyyy-mm-dd HH:mm:ss")
      .Text("last", {"a\nb", "", "z", TableBuilder::NullText(), "tab\there"});
  stream_ = ByteStream(false);
  b.AddRecords(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  const RowFormat::MessageEncoder encoder(table_);
  // Whole table, a middle run, one row, and runs that reach outside the table.
  for (const auto& [first, count] : {std::pair{0L, 5L}, {1L, 3L}, {4L, 1L}, {3L, 4L}, {-2L, 3L}}) {
    std::vector<std::string> together(static_cast<size_t>(count), std::string(3, '?'));
    encoder.EncodeRows(first, together);
    for (long i = 0; i < count; ++i) {
      std::string alone;
      encoder.Encode(first + i, alone);
      EXPECT_EQ(together[static_cast<size_t>(i)], alone) << "row " << first + i << " of " << first << "+" << count;
    }
  }
}

// In-table rows go through PutNamedCells and PutCell, so a text outside the heap must still come
// out as a bare NULL, as Encode writes it.
TEST_F(RowMessageTest, RowsEncodedTogetherRenderTextOutsideTheHeapAsNull) {
  stream_ = ByteStream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  std::vector<std::string> messages(2);
  RowFormat::MessageEncoder(table_).EncodeRows(0, messages);
  EXPECT_EQ(messages, (std::vector<std::string>{R"({"t":NULL})", R"({"t":"cd"})"}));
}

// Only the seven bytes get a backslash, and the byte itself stays raw, so a line feed is kept as a
// raw line feed. 0x0B trips the word test as a false alarm but passes in the bytewise loop. In
// "01234567\0abcdefgh" the first word is copied whole, the second holds the zero byte, and the
// bytewise loop ends there.
TEST(EscapeTest, SevenBytesGetABackslashAndStayRaw) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"line\nfeed", "line\\\nfeed"},  // backslash + raw line feed, not \n
      {"\b\t\f\r", "\\\b\\\t\\\f\\\r"},
      {"\x01\x0b\x1f\x7f", "\x01\x0b\x1f\x7f"},  // other control bytes pass
      {"caf\xc3\xa9", "caf\xc3\xa9"},            // UTF-8 passes
      {std::string("ab\0cd", 5), "ab"},          // ends at a zero byte
      {std::string("\0", 1), ""},
      {"", ""},
      {"\"\"", "\\\"\\\""},
      // Longer texts are scanned eight bytes at a time; specials anywhere.
      {"0123456789abcdef", "0123456789abcdef"},
      {"01234567\"9abcdef", "01234567\\\"9abcdef"},
      {"0123456\\89abcdef\n", "0123456\\\\89abcdef\\\n"},
      {"\xc3\xa9\xff\x80\x7f\x0b\x0e\x1f\x21\x5b\x5d\x23",
       "\xc3\xa9\xff\x80\x7f\x0b\x0e\x1f\x21\x5b\x5d\x23"},
      {std::string("0123456789\0abc", 14), "0123456789"},
      {std::string("01234567\0abcdefgh", 17), "01234567"},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    RowFormat::AppendMessageEscaped(out, c.in);
    EXPECT_EQ(out, "<" + c.out) << c.in;
  }
}

// The reference lambda states the bytewise rule directly. The fixed seed 7 makes the 5000 texts,
// each 0 to 39 bytes long, the same on every run.
TEST(EscapeTest, AgreesWithTheBytewiseRuleOnRandomTexts) {
  auto reference = [](const std::string& in) {
    std::string out;
    for (const char c : in) {
      if (c == 0) break;
      if (std::string_view("\b\t\n\f\r\"\\").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    return out;
  };
  // The zero byte is appended as a separate one-byte string, making it the alphabet's sixteenth
  // byte.
  const std::string alphabet =
      std::string("ab\x01\x0b\x0e\x7f\x80\xff\b\t\n\f\r\"\\", 15) + std::string(1, '\0');
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    std::string in(random() % 40, 'x');
    // About three bytes in four are 'p'.
    for (char& c : in) {
      // Mostly plain bytes, so that whole plain words occur.
      c = random() % 4 != 0 ? 'p' : alphabet[random() % alphabet.size()];
    }
    std::string out;
    RowFormat::AppendMessageEscaped(out, in);
    ASSERT_EQ(out, reference(in)) << i;
  }
}

// The three-byte name "c\0d" is cut at its zero byte, leaving "c".
TEST_F(RowMessageTest, NamesAreEscapedAndCutAtAZeroByte) {
  TableBuilder b(1);
  b.Int32("a\"b", {1}).Text(std::string("c\0d", 3), {"x\0y"});
  EXPECT_EQ(EncodeRow(b, 0), R"({"a\"b":1,"c":"x"})");
}

TEST_F(RowMessageTest, SteadyStateEncodingAllocatesNothing) {
  TableBuilder b(3);
  b.Int32("id", {1, 2, 3})
      .Double("x", {0.125, 1e-7, 3.25})
      .Float("f", {1.5f, 2.5f, 3.5f})
      .Text("name", {"a long text that does not fit in a short string", "b\n", "c"})
      .DateTime("when", {1706702400123456000, 0, 86400000000000}, "yyyy-mm-dd HH:mm:ss.uss");
  stream_ = ByteStream(false);
  b.AddRecords(stream_);
  ASSERT_TRUE(table_.Load(&stream_, true));
  const RowFormat::MessageEncoder encoder(table_);
  std::string message;
  // The warm-up grows message to the longest row's size, so the ten passes that follow may reuse
  // its capacity.
  for (long row = 0; row < 3; ++row) encoder.Encode(row, message);  // warm up
  const size_t before = testsupport::AllocationCount();
  for (int pass = 0; pass < 10; ++pass) {
    for (long row = 0; row < 3; ++row) encoder.Encode(row, message);
  }
  EXPECT_EQ(testsupport::AllocationCount(), before);
  // The last row encoded is row 2, and its 86400000000000 ns is one day after the epoch, rendered
  // with six fraction digits by the "uss" format.
  EXPECT_EQ(message, R"({"id":3,"x":3.25,"f":3.5,"name":"c","when":1970-01-02 00:00:00.000000})");
}

}  // namespace
