/*
 * Tests name repair, type mapping, null detection and the JSON text of the Avro schema derivation.
 * Each test builds a table with TableBuilder, loads it through the fixture and compares either the
 * schema's fields or its exact JSON text. The fixture resets its stream and table on every Load,
 * so one test can load several tables in turn. A reference returned by Load stays valid only until
 * the next Load. The cases cover every column type code, nulls of each cell kind, the options,
 * renamed columns and colliding names.
 */
#include "rowformat/avro_schema.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "testing/table_builder.h"

namespace {

using RowFormat::AvroSchemaError;
using RowFormat::AvroType;
using testsupport::TableBuilder;

// Loads the table built by a TableBuilder; the stream keeps the cells the table borrows.
class AvroSchemaTest : public ::testing::Test {
 protected:
  // Both members are reset before each build because the table borrows its cells from the stream.
  const MiniFrad& Load(const TableBuilder& b, const std::string& name = "table") {
    stream_ = ByteStream(false);
    table_ = MiniFrad();
    b.AddRecords(stream_, name);
    // EXPECT rather than ASSERT, so a failed load is reported and the table is still returned.
    EXPECT_TRUE(table_.Load(&stream_, true));
    return table_;
  }
  // The schema's JSON text, or the error's description after "!".
  std::string Json(const TableBuilder& b, const RowFormat::AvroSchemaOptions& options = {},
                   const std::string& name = "table") {
    // Success and refusal both become one string, so one comparison checks either path.
    const auto result = RowFormat::DeriveAvroSchema(Load(b, name), options);
    if (result.schema) return AvroSchemaJson(*result.schema);
    std::string refused = "!";
    return refused += DescribeAvroSchemaError(result.error);
  }

  // table_ is declared after stream_, so it is destroyed first, while the cells it borrows still
  // exist.
  ByteStream stream_{false};
  MiniFrad table_;
};

TEST_F(AvroSchemaTest, EveryColumnTypeHasItsAvroType) {
  struct Case {
    int32_t code;
    AvroType type;
    std::string json;  // the field's "type"
  };
  const Case cases[] = {
      {0, AvroType::kNull, R"("null")"},
      {1, AvroType::kNull, R"("null")"},
      {2, AvroType::kInt, R"("int")"},
      {3, AvroType::kLong, R"("long")"},
      {4, AvroType::kFloat, R"("float")"},
      {5, AvroType::kDouble, R"("double")"},
      {6, AvroType::kString, R"("string")"},
      {7, AvroType::kString, R"("string")"},
      {8, AvroType::kDouble, R"("double")"},
      {9, AvroType::kDouble, R"("double")"},
      {10, AvroType::kString, R"("string")"},
      {11, AvroType::kString, R"("string")"},
      {12, AvroType::kString, R"("string")"},
      {13, AvroType::kDouble, R"("double")"},
      {14, AvroType::kDouble, R"("double")"},
      {15, AvroType::kDouble, R"("double")"},
      {16, AvroType::kDouble, R"("double")"},
      {17, AvroType::kDouble, R"("double")"},
      {18, AvroType::kString, R"("string")"},
      {19, AvroType::kString, R"("string")"},
      {20, AvroType::kTimestamp, R"({"type":"long","logicalType":"timestamp-micros"})"},
  };
  // Ties the cases to the number of column types, so a new column type fails this test until it
  // gets a case.
  ASSERT_EQ(std::size(cases), static_cast<size_t>(kColumnTypeCount));
  for (const Case& c : cases) {
    SCOPED_TRACE(column_types_lookup[c.code].TypeName);
    // A table of classless columns alone does not load: "v" comes after an INT.
    TableBuilder b(1);
    b.Int32("i", {1});
    switch (column_types_lookup[c.code].StorageType) {
      case st_none:
        b.Classless("v", c.code);
        break;
      case st_int32:
        b.Int32("v", {7}, c.code);
        break;
      case st_int64:
        // The date-time code is built with DateTime, not Int64, so the column has the date-time
        // cell kind that maps to the timestamp type.
        if (c.code == kDateTimeType) {
          b.DateTime("v", {0}, "yyyy-mm-dd");
        } else {
          b.Int64("v", {7}, c.code);
        }
        break;
      case st_float:
        b.Float("v", {7});
        break;
      case st_double:
        b.Double("v", {7}, c.code);
        break;
      case st_text:
        b.Text("v", {"x"}, c.code);
        break;
    }
    const auto result = RowFormat::DeriveAvroSchema(Load(b));
    ASSERT_TRUE(result.schema);
    ASSERT_EQ(result.schema->fields.size(), 2u);
    EXPECT_EQ(result.schema->fields[1].type, c.type);
    // The values written (7, "x", 0) are never the null values, and a classless column is never a
    // union, so no field may be nullable.
    EXPECT_FALSE(result.schema->fields[1].nullable);
    EXPECT_EQ(AvroSchemaJson(*result.schema), R"({"type":"record","name":"table","fields":[)"
                                              R"({"name":"i","type":"int"},{"name":"v","type":)" +
                                                  c.json + "}]}");
  }
}

TEST_F(AvroSchemaTest, AColumnHoldingANullIsAUnionWithNull) {
  // The null values are integer bit patterns; bit_cast turns them into the float and double the
  // builder writes, bit for bit.
  const float floatNull = std::bit_cast<float>(_null_value_float);
  const double doubleNull = std::bit_cast<double>(_null_value_bigfloat);
  struct Case {
    const char* what;
    TableBuilder table;
    std::string type;  // the field's "type" and what follows it
  };
  // Nulls sit in the first row of some cases and in the second of others. The NaN, infinity and
  // empty-text cases must stay plain types, and "no rows" checks that an empty column is not
  // nullable.
  const Case cases[] = {
      {"int", TableBuilder(2).Int32("v", {1, _null_value_int}), R"(["null","int"],"default":null)"},
      {"big int", TableBuilder(2).Int64("v", {_null_value_bigint, 1}), R"(["null","long"],"default":null)"},
      {"float", TableBuilder(2).Float("v", {1, floatNull}), R"(["null","float"],"default":null)"},
      {"float nan is a value", TableBuilder(2).Float("v", {1, std::nanf("")}), R"("float")"},
      {"big float", TableBuilder(2).Double("v", {doubleNull, 1}), R"(["null","double"],"default":null)"},
      {"big float inf is a value", TableBuilder(1).Double("v", {INFINITY}), R"("double")"},
      {"null text", TableBuilder(2).Text("v", {"a", TableBuilder::NullText()}),
       R"(["null","string"],"default":null)"},
      {"empty text is a value", TableBuilder(2).Text("v", {"a", ""}), R"("string")"},
      {"date-time", TableBuilder(2).DateTime("v", {0, _null_value_bigint}, "yyyy-mm-dd"),
       R"(["null",{"type":"long","logicalType":"timestamp-micros"}],"default":null)"},
      {"no rows", TableBuilder(0).Int32("v", {}), R"("int")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Json(c.table),
              R"({"type":"record","name":"table","fields":[{"name":"v","type":)" + c.type + "}]}");
  }
}

TEST_F(AvroSchemaTest, FieldsInColumnOrderWithNamespaceAndMillis) {
  const TableBuilder b =
      TableBuilder(1).Text("name", {"x"}).DateTime("at", {0}, "yyyy-mm-dd").Int32("n", {1});
  // The options are given by position (name, namespace, time unit), and the fields must come out
  // in column order with the millis logical type.
  EXPECT_EQ(Json(b, {"Row", "com.example.rows", RowFormat::AvroTimeUnit::kMillis}),
            R"({"type":"record","name":"Row","namespace":"com.example.rows","fields":[)"
            R"({"name":"name","type":"string"},)"
            R"({"name":"at","type":{"type":"long","logicalType":"timestamp-millis"}},)"
            R"({"name":"n","type":"int"}]})");
}

TEST_F(AvroSchemaTest, NamesAreMadeValid) {
  struct Case {
    std::string name;
    std::string avro;
  };
  const Case cases[] = {
      {"plain_Name9", "plain_Name9"},
      {"_", "_"},
      {"a b", "a_b"},
      {"a-b.c", "a_b_c"},
      {"1st", "_1st"},
      {"9", "_9"},
      {"", "_"},
      {"caf\xC3\xA9", "caf_"},  // one character, one '_'
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "__"},
      {"a\xFF\xFE", "a__"},  // bytes that are no UTF-8: one '_' each
      {"x\"y\\", "x_y_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RowFormat::ToAvroName(c.name), c.avro);
    // A name is valid exactly when ToAvroName leaves it unchanged, which ties the two functions
    // together.
    EXPECT_EQ(RowFormat::IsAvroName(c.name), c.name == c.avro);
  }
}

TEST_F(AvroSchemaTest, AChangedNameKeepsTheColumnsNameAsDoc) {
  // "1 \"q\"" becomes "_1__q_": a '_' goes before the leading digit, then the space and both
  // quotes each become '_'; the doc keeps the quotes, escaped in JSON.
  const TableBuilder b = TableBuilder(1).Int32("1 \"q\"", {1}).Int32("ok", {2});
  EXPECT_EQ(Json(b), R"({"type":"record","name":"table","fields":[)"
                     R"({"name":"_1__q_","type":"int","doc":"1 \"q\""},)"
                     R"({"name":"ok","type":"int"}]})");
}

TEST_F(AvroSchemaTest, RecordNameAndNamespace) {
  const TableBuilder b = TableBuilder(1).Int32("v", {1});
  const std::string fields = R"(,"fields":[{"name":"v","type":"int"}]})";
  // Without a name in the options, the table's name is repaired: "my table" becomes "my_table" and
  // "2024 sales" becomes "_2024_sales".
  EXPECT_EQ(Json(b, {}, "my table"), R"({"type":"record","name":"my_table")" + fields);
  EXPECT_EQ(Json(b, {}, "2024 sales"), R"({"type":"record","name":"_2024_sales")" + fields);
  EXPECT_EQ(Json(b, {.name = "Given"}, "my table"), R"({"type":"record","name":"Given")" + fields);
  EXPECT_EQ(Json(b, {.nameSpace = "a.b_2"}),
            R"({"type":"record","name":"table","namespace":"a.b_2")" + fields);
  // "a.b" is refused as a record name even though it is a valid namespace: the record name may not
  // hold a dot.
  for (const char* bad : {"1x", "a b", "a.b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Json(b, {.name = bad}),
              "!the record name '" + std::string(bad) + "' is not an Avro name ([A-Za-z_][A-Za-z0-9_]*)");
  }
  // Each namespace must fail on one piece: an empty one, one starting with a digit, or one holding
  // '-'.
  for (const char* bad : {"a..b", ".a", "a.", "a.1b", "a-b"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Json(b, {.nameSpace = bad}),
              "!the namespace '" + std::string(bad) + "' is not Avro names joined by dots");
  }
}

TEST_F(AvroSchemaTest, TwoColumnsBecomingOneNameIsAnError) {
  struct Case {
    TableBuilder table;
    AvroSchemaError error;
  };
  // In the first case a column stands between the two that collide, so the error must name the
  // earlier column that took the name. In the second, "1" becomes "_1", which a later column
  // already has as its own name. In the third, two columns share one name.
  const Case cases[] = {
      {TableBuilder(1).Int32("a b", {1}).Int32("x", {1}).Int32("a_b", {2}),
       {AvroSchemaError::Kind::kSameName, "a b", "a_b", "a_b"}},
      {TableBuilder(1).Int32("1", {1}).Text("_1", {"x"}),
       {AvroSchemaError::Kind::kSameName, "1", "_1", "_1"}},
      {TableBuilder(1).Int32("v", {1}).Int32("v", {2}), {AvroSchemaError::Kind::kSameName, "v", "v", "v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.second);
    const auto result = RowFormat::DeriveAvroSchema(Load(c.table));
    ASSERT_FALSE(result.schema);
    EXPECT_EQ(result.error.kind, c.error.kind);
    EXPECT_EQ(result.error.first, c.error.first);
    EXPECT_EQ(result.error.second, c.error.second);
    EXPECT_EQ(result.error.name, c.error.name);
  }
  // Checks the wording of a collision built from the first case.
  EXPECT_EQ(Json(cases[0].table), "!columns 'a b' and 'a_b' both become the Avro field 'a_b'");
}

}  // namespace
