/*
 * Checks the Avro binary that AvroEncoder and its helpers produce, byte by byte: zig-zag varints,
 * rounding of timestamps toward the past, every cell kind with its nulls and union branches, UTF-8
 * refusal, unreadable rows and cells, shifts, and allocation. Each table is built with
 * TableBuilder, loaded into a MiniFrad over a ByteStream held by the fixture, given a schema
 * derived from it, and encoded. The bytes are compared as lower-case hex. A refused row comes back
 * as "!" and the failing column, and it must leave the output empty.
 */
#include "rowformat/avro_encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/alloc_count.h"
#include "testing/table_builder.h"
#include "testing/text_outside_heap.h"

namespace {

using RowFormat::AvroEncodeFailure;
using testsupport::TableBuilder;

constexpr int64_t kNoon = 1706702400000000000;  // 2024-01-31 12:00:00 in ns

// The bytes as lower-case hex pairs separated by spaces.
std::string Hex(std::string_view bytes) {
  // Each byte is split into its high and low nibble, read as unsigned so that bytes above 0x7f
  // never give a negative index.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[static_cast<unsigned char>(b) >> 4];
    out += kDigits[static_cast<unsigned char>(b) & 15];
  }
  return out;
}

class AvroEncoderTest : public ::testing::Test {
 protected:
  // Resets the stream and the table on each call. The table loads by reference into stream_, so
  // both are fixture members and stay valid until the next Load. A test may still read table_
  // after EncodeRow returns.
  const MiniFrad& Load(const TableBuilder& b) {
    stream_ = ByteStream(false);
    table_ = MiniFrad();
    b.AddRecords(stream_);
    EXPECT_TRUE(table_.Load(&stream_, true));
    return table_;
  }
  // Row `row` in hex, or "!" and the failure's column when the encoder refuses it.
  std::string EncodeRow(const TableBuilder& b, long row = 0, const RowFormat::CellShift& shift = {},
                        RowFormat::AvroTimeUnit unit = RowFormat::AvroTimeUnit::kMicros) {
    const MiniFrad& table = Load(b);
    // The schema is derived from the loaded table, as the encoder requires, with the time unit
    // under test.
    const auto schema = RowFormat::DeriveAvroSchema(table, {"", "", unit});
    EXPECT_TRUE(schema.schema);
    if (!schema.schema) return "no schema";
    std::string out;
    AvroEncodeFailure failure;
    if (!RowFormat::AvroEncoder(table, *schema.schema).Encode(row, out, shift, &failure)) {
      // A refused row must leave `out` untouched, which here means still empty.
      EXPECT_EQ(out, "");
      return "!" + std::to_string(failure.column);
    }
    return Hex(out);
  }

  ByteStream stream_{false};
  MiniFrad table_;
};

TEST(AvroLongTest, ZigZagVarints) {
  struct Case {
    int64_t value;
    std::string hex;
  };
  // Each value is shifted left one bit and XORed with its sign spread over all bits. So 64 becomes
  // 128, written 80 01 (the low 7 bits with the high bit set, then 1), and -65 becomes 129,
  // written 81 01.
  const Case cases[] = {
      {0, "00"},
      {-1, "01"},
      {1, "02"},
      {-64, "7f"},
      {63, "7e"},
      {64, "80 01"},
      {-65, "81 01"},
      {INT32_MAX, "fe ff ff ff 0f"},
      {INT32_MIN, "ff ff ff ff 0f"},
      {INT64_MAX, "fe ff ff ff ff ff ff ff ff 01"},
      {INT64_MIN, "ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char bytes[10];
    const char* end = RowFormat::WriteAvroLong(bytes, c.value);
    EXPECT_EQ(Hex(std::string_view(bytes, static_cast<size_t>(end - bytes))), c.hex);
  }
}

TEST(AvroLongTest, FloorDivideRoundsTowardThePast) {
  struct Case {
    int64_t ns;
    int64_t micros;
    int64_t millis;
  };
  // C++ division truncates toward zero, so negative nanoseconds with a remainder go one unit
  // lower. For example, -1001 / 1000 is -1 with remainder -1, which gives -2.
  const Case cases[] = {
      {0, 0, 0},
      {999, 0, 0},
      {1000, 1, 0},
      {1999999, 1999, 1},
      {-1, -1, -1},
      {-1000, -1, -1},
      {-1001, -2, -1},
      {-1000000, -1000, -1},
      {-1000001, -1001, -2},
      {INT64_MIN + 1, INT64_MIN / 1000 - 1, INT64_MIN / 1000000 - 1},
      {INT64_MAX, INT64_MAX / 1000, INT64_MAX / 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(RowFormat::FloorDivide(c.ns, 1000), c.micros);
    EXPECT_EQ(RowFormat::FloorDivide(c.ns, 1000000), c.millis);
  }
}

TEST_F(AvroEncoderTest, WhatEachCellWrites) {
  const float floatNull = std::bit_cast<float>(_null_value_float);
  const double doubleNull = std::bit_cast<double>(_null_value_bigfloat);
  struct Case {
    const char* what;
    TableBuilder table;
    std::string hex;  // of row 0
  };
  // In these cases a column with no null gets no union branch, while a column holding a null in
  // any row gives every row a branch byte. A null row writes branch 0 alone, and row 0 of "int in
  // a union" writes 02 and then -3 as 05. "fields in order" writes text "a" as 02 61, int 1 as 02,
  // then eight zero bytes.
  const Case cases[] = {
      {"int", TableBuilder(1).Int32("v", {-3}), "05"},
      {"int max", TableBuilder(1).Int32("v", {INT32_MAX}), "fe ff ff ff 0f"},
      {"int lowest value", TableBuilder(1).Int32("v", {INT32_MIN + 1}), "fd ff ff ff 0f"},
      {"big int max", TableBuilder(1).Int64("v", {INT64_MAX}), "fe ff ff ff ff ff ff ff ff 01"},
      {"big int lowest value", TableBuilder(1).Int64("v", {INT64_MIN + 1}), "fd ff ff ff ff ff ff ff ff 01"},
      {"float", TableBuilder(1).Float("v", {1.5f}), "00 00 c0 3f"},
      {"float -0", TableBuilder(1).Float("v", {-0.0f}), "00 00 00 80"},
      {"float nan", TableBuilder(1).Float("v", {std::nanf("")}), "00 00 c0 7f"},
      {"float -inf", TableBuilder(1).Float("v", {-INFINITY}), "00 00 80 ff"},
      {"big float", TableBuilder(1).Double("v", {-2.0}), "00 00 00 00 00 00 00 c0"},
      {"big float inf", TableBuilder(1).Double("v", {INFINITY}), "00 00 00 00 00 00 f0 7f"},
      {"latitude", TableBuilder(1).Double("v", {0.1}, 9), "9a 99 99 99 99 99 b9 3f"},
      {"text", TableBuilder(1).Text("v", {"h\xC3\xA9"}), "06 68 c3 a9"},
      {"empty text", TableBuilder(1).Text("v", {""}), "00"},
      {"text with a zero byte", TableBuilder(1).Text("v", {std::string("a\0b", 3)}), "06 61 00 62"},
      {"url", TableBuilder(1).Text("v", {"a"}, 12), "02 61"},
      {"date-time", TableBuilder(1).DateTime("v", {kNoon + 999}, "yyyy-mm-dd"), "80 c0 d0 e4 93 8f 88 06"},
      {"classless", TableBuilder(1).Int32("a", {1}).Classless("n").Int32("b", {2}), "02 04"},
      {"null int", TableBuilder(2).Int32("v", {_null_value_int, 5}), "00"},
      {"null big int", TableBuilder(2).Int64("v", {_null_value_bigint, 5}), "00"},
      {"null float", TableBuilder(2).Float("v", {floatNull, 1}), "00"},
      {"null big float", TableBuilder(2).Double("v", {doubleNull, 1}), "00"},
      {"null text", TableBuilder(2).Text("v", {TableBuilder::NullText(), "a"}), "00"},
      {"null date-time", TableBuilder(2).DateTime("v", {_null_value_bigint, 0}, "yyyy-mm-dd"), "00"},
      {"int in a union", TableBuilder(2).Int32("v", {-3, _null_value_int}), "02 05"},
      {"text in a union", TableBuilder(2).Text("v", {"ab", TableBuilder::NullText()}), "02 04 61 62"},
      {"float in a union", TableBuilder(2).Float("v", {1.5f, floatNull}), "02 00 00 c0 3f"},
      {"fields in order", TableBuilder(1).Text("t", {"a"}).Int32("i", {1}).Double("d", {0}),
       "02 61 02 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeRow(c.table), c.hex);
  }
}

TEST_F(AvroEncoderTest, LongTextHasAVarintLength) {
  // 200 zig-zags to 400, which is 0x190. Its low 7 bits 0x10 with the high bit set give 90, and
  // 400 >> 7 = 3 gives 03.
  const std::string text(200, 'x');
  EXPECT_EQ(EncodeRow(TableBuilder(1).Text("v", {text})), "90 03 " + Hex(text));
}

TEST_F(AvroEncoderTest, DateTimesBeforeAndAfter1970RoundTowardThePast) {
  struct Case {
    int64_t ns;
    std::string micros;
    std::string millis;
  };
  // 1000000 ns is 1000 micros, zig-zag 2000, written d0 0f, and it is 1 milli, zig-zag 2, written
  // 02. -1001 ns is -2 micros (zig-zag 3) but -1 milli (zig-zag 1).
  const Case cases[] = {
      {0, "00", "00"},          {999, "00", "00"},   {1000, "02", "00"},
      {1000000, "d0 0f", "02"}, {-1, "01", "01"},    {-999, "01", "01"},
      {-1000, "01", "01"},      {-1001, "03", "01"}, {-1000001, "d1 0f", "03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    const TableBuilder b = TableBuilder(1).DateTime("t", {c.ns}, "yyyy-mm-dd");
    EXPECT_EQ(EncodeRow(b), c.micros);
    EXPECT_EQ(EncodeRow(b, 0, {}, RowFormat::AvroTimeUnit::kMillis), c.millis);
  }
}

TEST_F(AvroEncoderTest, TextThatIsNotUtf8IsRefusedNamingItsColumn) {
  const char* const bad[] = {
      "\xFF",                    // never in UTF-8
      "a\x80",                   // a lone continuation byte
      "\xC0\xAF",                // overlong '/'
      "\xED\xA0\x80",            // a surrogate
      "\xF4\x90\x80\x80",        // above U+10FFFF
      "\xE4\xB8",                // cut short
      "eight ascii then \xC3(",  // found after the eight-byte steps
  };
  for (const char* text : bad) {
    SCOPED_TRACE(Hex(text));
    // Each bad text sits in the third column, after a valid int and a valid text, so the failure
    // must name column 2.
    EXPECT_EQ(EncodeRow(TableBuilder(1).Int32("i", {1}).Text("ok", {"fine"}).Text("t", {text})), "!2");
  }
  // Four-byte and three-byte sequences and byte 7f all pass. The ten bytes give length zig-zag 20,
  // written 14.
  EXPECT_EQ(EncodeRow(TableBuilder(1).Text("t", {"\xF0\x9F\x98\x80 \xE4\xB8\xAD \x7F"})),
            "14 f0 9f 98 80 20 e4 b8 ad 20 7f");
}

TEST_F(AvroEncoderTest, UnreadableRowsAndCellsFail) {
  const TableBuilder b = TableBuilder(2).Int32("i", {1, 2});
  // Row 1 is the last valid index. Rows 2 and -1 are refused before any column is written, so the
  // reported column is -1.
  EXPECT_EQ(EncodeRow(b, 1), "04");
  EXPECT_EQ(EncodeRow(b, 2), "!-1");
  EXPECT_EQ(EncodeRow(b, -1), "!-1");

  // Row 0's text lies outside the text heap, so the failure names column 0 with kUnreadable. Row 1
  // of the same encoder still encodes afterwards.
  ByteStream stream(false);
  testsupport::AddTableWithTextOutsideTheHeap(stream);
  MiniFrad table;
  ASSERT_TRUE(table.Load(&stream, true));
  const auto schema = RowFormat::DeriveAvroSchema(table);
  ASSERT_TRUE(schema.schema);
  const RowFormat::AvroEncoder encoder(table, *schema.schema);
  std::string out;
  AvroEncodeFailure failure;
  EXPECT_FALSE(encoder.Encode(0, out, {}, &failure));
  EXPECT_EQ(failure.column, 0);
  EXPECT_EQ(failure.why, AvroEncodeFailure::Why::kUnreadable);
  EXPECT_TRUE(encoder.Encode(1, out));
  EXPECT_EQ(Hex(out), "04 63 64");
}

TEST_F(AvroEncoderTest, EncodeAppendsAndLeavesOutAsItWasOnFailure) {
  const MiniFrad& table = Load(TableBuilder(2).Int32("i", {1, 2}).Text("t", {"a", "\xFF"}));
  const auto schema = RowFormat::DeriveAvroSchema(table);
  ASSERT_TRUE(schema.schema);
  const RowFormat::AvroEncoder encoder(table, *schema.schema);
  // Encode appends, so the two bytes already in `out` stay in front of the row.
  std::string out = "hd";
  ASSERT_TRUE(encoder.Encode(0, out));
  EXPECT_EQ(Hex(out), "68 64 02 02 61");
  AvroEncodeFailure failure;
  // Row 1 fails at column 1 after column 0 has written its int. That byte is removed too, so `out`
  // matches what it held before the call.
  EXPECT_FALSE(encoder.Encode(1, out, {}, &failure));
  EXPECT_EQ(Hex(out), "68 64 02 02 61");
  EXPECT_EQ(failure.column, 1);
  EXPECT_EQ(failure.why, AvroEncodeFailure::Why::kNotUtf8);
}

TEST_F(AvroEncoderTest, ShiftMovesDateTimesAndRewritesItsColumn) {
  using Why = AvroEncodeFailure::Why;
  struct Case {
    const char* what;
    TableBuilder table;
    RowFormat::CellShift shift;
    std::string hex;  // or "!" and the failing column
    Why why = Why::kUnreadable;
  };
  // As these cases use it, a shift lists dateTimeNs, then the column to rewrite, then its text.
  // "date-times move" turns -2000 ns into 1000 ns, which is 1 micro (02), and leaves the int as
  // 02. The 20-character replacement text gets length zig-zag 40, written 28.
  const Case cases[] = {
      {"date-times move",
       TableBuilder(1).DateTime("t", {-2000}, "yyyy-mm-dd").Int32("i", {1}),
       {3000},
       "02 02"},
      {"nulls stay", TableBuilder(1).DateTime("t", {_null_value_bigint}, "yyyy-mm-dd"), {3000}, "00"},
      {"past int64",
       TableBuilder(1).DateTime("t", {INT64_MAX - 5}, "yyyy-mm-dd"),
       {6},
       "!0",
       Why::kTimeRange},
      {"int", TableBuilder(1).Int32("a", {1}).Int32("e", {5}), {0, 1, "-3"}, "02 05"},
      {"big int in a union", TableBuilder(2).Int64("e", {5, _null_value_bigint}), {0, 0, "64"}, "02 80 01"},
      {"float", TableBuilder(1).Float("e", {5}), {0, 0, "1.5"}, "00 00 c0 3f"},
      {"big float", TableBuilder(1).Double("e", {5}), {0, 0, "-2"}, "00 00 00 00 00 00 00 c0"},
      {"text",
       TableBuilder(1).Text("e", {"old"}),
       {0, 0, "2024-01-31T12:00:00Z"},
       "28 " + Hex("2024-01-31T12:00:00Z")},
      {"int out of range", TableBuilder(1).Int32("e", {5}), {0, 0, "2147483648"}, "!0", Why::kShiftText},
      {"not a number", TableBuilder(1).Int64("e", {5}), {0, 0, "12x"}, "!0", Why::kShiftText},
      {"text not utf-8", TableBuilder(1).Text("e", {"a"}), {0, 0, "\xFF"}, "!0", Why::kNotUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EncodeRow(c.table, 0, c.shift), c.hex);
    // EncodeRow reports only the column, so a refused case is encoded again on table_, which
    // EncodeRow left loaded, to check the reason.
    if (c.hex[0] == '!') {
      const auto schema = RowFormat::DeriveAvroSchema(table_);
      std::string out;
      AvroEncodeFailure failure;
      EXPECT_FALSE(RowFormat::AvroEncoder(table_, *schema.schema).Encode(0, out, c.shift, &failure));
      EXPECT_EQ(failure.why, c.why);
    }
  }
}

TEST_F(AvroEncoderTest, ANullWhereTheSchemaHasNoneFails) {
  const MiniFrad& table = Load(TableBuilder(1).Int32("i", {_null_value_int}));
  // A schema built by hand whose only field is a plain int, set against a cell holding the int
  // null value, so the null has no branch to go in.
  RowFormat::AvroSchema schema;
  schema.name = "r";
  schema.fields.push_back({"i", "", RowFormat::AvroType::kInt, false});
  std::string out;
  AvroEncodeFailure failure;
  EXPECT_FALSE(RowFormat::AvroEncoder(table, schema).Encode(0, out, {}, &failure));
  EXPECT_EQ(failure.column, 0);
  EXPECT_EQ(failure.why, AvroEncodeFailure::Why::kNullInPlain);
}

TEST_F(AvroEncoderTest, EncodingARowAllocatesNothingOnceOutHasGrown) {
  const MiniFrad& table = Load(TableBuilder(2)
                                   .Int32("i", {1, _null_value_int})
                                   .Text("t", {std::string(100, 'x'), TableBuilder::NullText()})
                                   .DateTime("d", {kNoon, -1}, "yyyy-mm-dd")
                                   .Double("f", {0.5, 2}));
  const auto schema = RowFormat::DeriveAvroSchema(table);
  ASSERT_TRUE(schema.schema);
  const RowFormat::AvroEncoder encoder(table, *schema.schema);
  std::string out;
  // Reserved in advance so that growth happens before the count is taken. clear keeps the
  // capacity, and each row, even with its 100-byte text, fits in 256 bytes.
  out.reserve(256);
  const size_t before = testsupport::AllocationCount();
  for (int i = 0; i < 100; ++i) {
    out.clear();
    // Rows 0 and 1 alternate, covering values and nulls in the columns, with date-times moved by
    // 1000 ns.
    ASSERT_TRUE(encoder.Encode(i % 2, out, {1000}));
  }
  EXPECT_EQ(testsupport::AllocationCount(), before);
}

}  // namespace
