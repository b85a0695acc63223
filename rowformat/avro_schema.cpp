// The Avro schema of a table's rows (see avro_schema.h).
#include "rowformat/avro_schema.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "rowformat/json_string.h"
#include "rowformat/utf8.h"
#include "table/cell_bytes.h"
#include "table/column_cells.h"
#include "table/column_types.h"
#include "table/mini_frad.h"

namespace RowFormat {

namespace {

// Only ASCII letters and '_' pass, so any byte of a multi-byte UTF-8 sequence fails here and in
// IsDigit, whatever the signedness of char.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// DateTime cells are int64 like kInt64 but get their own Avro type, so AppendFieldType can add the
// logical type; kNone, a column without cells, falls through to kNull.
AvroType AvroTypeOf(ColumnCells::Kind kind) {
  switch (kind) {
    case ColumnCells::Kind::kInt32:
      return AvroType::kInt;
    case ColumnCells::Kind::kInt64:
      return AvroType::kLong;
    case ColumnCells::Kind::kDateTime:
      return AvroType::kTimestamp;
    case ColumnCells::Kind::kFloat:
      return AvroType::kFloat;
    case ColumnCells::Kind::kDouble:
      return AvroType::kDouble;
    case ColumnCells::Kind::kText:
      return AvroType::kString;
    case ColumnCells::Kind::kNone:
      break;
  }
  return AvroType::kNull;
}

// Whether a cell of `cells` among the first `rows` is null. A text outside the heap is not
// looked at here: encoding its row fails.
bool HoldsNull(const ColumnCells& cells, long rows) {
  // Stops at the first null found, so a column without nulls has each of its cells read once; with
  // `rows` at 0 nothing is read and the field is not nullable.
  for (long row = 0; row < rows; ++row) {
    switch (cells.CellKind()) {
      case ColumnCells::Kind::kInt32:
        if (LoadCell<int32_t>(cells.Cell(row)) == _null_value_int) return true;
        break;
      case ColumnCells::Kind::kInt64:
      // Date-time cells are int64 and share the big-int null value.
      case ColumnCells::Kind::kDateTime:
        if (LoadCell<int64_t>(cells.Cell(row)) == _null_value_bigint) return true;
        break;
      case ColumnCells::Kind::kFloat:
        // The float kinds go through IsNullFloat and IsNullDouble, and the tests show a NaN or an
        // infinity is not taken for a null.
        if (IsNullFloat(LoadCell<float>(cells.Cell(row)))) return true;
        break;
      case ColumnCells::Kind::kDouble:
        if (IsNullDouble(LoadCell<double>(cells.Cell(row)))) return true;
        break;
      case ColumnCells::Kind::kText: {
        std::string_view text;
        // Only TextRead::kNull counts as a null: an empty text is a value.
        if (cells.Text(row, text) == ColumnCells::TextRead::kNull) return true;
        break;
      }
      case ColumnCells::Kind::kNone:
        return false;  // the field is null itself, not a union
    }
  }
  return false;
}

bool IsAvroNamespace(std::string_view name) {
  // The empty namespace is accepted, as it stands for none.
  if (name.empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t dot = name.find('.', start);
    // Each piece between dots must be a name, so "a..b", ".a" and "a." fail on an empty piece;
    // with no dot left, a count of npos takes the rest of the string.
    if (!IsAvroName(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// kTimestamp yields "" because AppendFieldType puts an object depending on the schema's time unit
// in its place.
const char* TypeName(AvroType type) {
  switch (type) {
    case AvroType::kNull:
      return "\"null\"";
    case AvroType::kInt:
      return "\"int\"";
    case AvroType::kLong:
      return "\"long\"";
    case AvroType::kFloat:
      return "\"float\"";
    case AvroType::kDouble:
      return "\"double\"";
    case AvroType::kString:
      return "\"string\"";
    case AvroType::kTimestamp:
      break;
  }
  return "";
}

void AppendFieldType(std::string& out, const AvroField& field, AvroTimeUnit unit) {
  std::string type = TypeName(field.type);
  if (field.type == AvroType::kTimestamp) {
    type = unit == AvroTimeUnit::kMillis ? R"({"type":"long","logicalType":"timestamp-millis"})"
                                         : R"({"type":"long","logicalType":"timestamp-micros"})";
  }
  // "null" goes first in the union because an Avro union's default must match its first branch; a
  // nullable int gives ["null","int"],"default":null.
  if (field.nullable) {
    out += "[\"null\",";
    out += type;
    out += "],\"default\":null";
  } else {
    out += type;
  }
}

}  // namespace

bool IsAvroName(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return IsNameStart(c) || IsDigit(c); });
}

std::string ToAvroName(std::string_view name) {
  std::string out;
  // Makes the first character valid: "" becomes "_" and "1st" becomes "_1st".
  if (name.empty() || IsDigit(name[0])) out += '_';
  for (size_t i = 0; i < name.size();) {
    const char c = name[i];
    if (IsNameStart(c) || IsDigit(c)) {
      out += c;
      ++i;
      continue;
    }
    // One '_' stands for a whole UTF-8 sequence, so "caf\xC3\xA9" becomes "caf_"; a byte that
    // starts no sequence (length 0) is skipped alone, so "a\xFF\xFE" becomes "a__".
    out += '_';
    const size_t n = Utf8SequenceLength(name.substr(i));
    i += n == 0 ? 1 : n;
  }
  return out;
}

std::string DescribeAvroSchemaError(const AvroSchemaError& error) {
  switch (error.kind) {
    case AvroSchemaError::Kind::kSameName:
      return "columns '" + error.first + "' and '" + error.second + "' both become the Avro field '" +
             error.name + "'";
    case AvroSchemaError::Kind::kRecordName:
      return "the record name '" + error.name + "' is not an Avro name ([A-Za-z_][A-Za-z0-9_]*)";
    case AvroSchemaError::Kind::kNamespace:
      return "the namespace '" + error.name + "' is not Avro names joined by dots";
  }
  return {};
}

AvroSchemaResult DeriveAvroSchema(const MiniFrad& table, const AvroSchemaOptions& options) {
  AvroSchemaResult result;
  AvroSchema schema;
  // ToAvroName always yields a valid name, so this check can fail only on a name given in the
  // options, which is why the error reports options.name.
  schema.name = options.name.empty() ? ToAvroName(table.Name) : options.name;
  if (!IsAvroName(schema.name)) {
    result.error = {AvroSchemaError::Kind::kRecordName, "", "", options.name};
    return result;
  }
  if (!IsAvroNamespace(options.nameSpace)) {
    result.error = {AvroSchemaError::Kind::kNamespace, "", "", options.nameSpace};
    return result;
  }
  schema.nameSpace = options.nameSpace;
  schema.timeUnit = options.timeUnit;

  // Only columns that NbCols (clamped at 0), ColNames and ColTypes all cover are read.
  const size_t columns = std::min({static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)),
                                   table.ColNames.size(), table.ColTypes.size()});
  // A table without a tile has zero rows here, so no cell is read and no field is nullable.
  const long rows = table.cTile != nullptr ? static_cast<long>(table.NbRows) : 0;
  std::unordered_map<std::string, size_t> columnOfName;
  for (size_t c = 0; c < columns; ++c) {
    const std::string& column = table.ColNames[c];
    const ColumnCells cells(table, static_cast<long>(c));
    AvroField field;
    field.name = ToAvroName(column);
    // The doc keeps the column's own name only when the field name differs from it.
    if (field.name != column) field.doc = column;
    field.type = AvroTypeOf(cells.CellKind());
    field.nullable = HoldsNull(cells, rows);
    // A repeated field name fails to insert, and `seen` points to the earlier column that took it.
    // For "a b", "x", "a_b", the error pairs "a b" with "a_b", and no schema is returned.
    const auto [seen, added] = columnOfName.emplace(field.name, c);
    if (!added) {
      result.error = {AvroSchemaError::Kind::kSameName, table.ColNames[seen->second], column, field.name};
      return result;
    }
    schema.fields.push_back(std::move(field));
  }
  result.schema = std::move(schema);
  return result;
}

std::string AvroSchemaJson(const AvroSchema& schema) {
  // Only the doc is escaped through AppendJsonString, as it holds the raw column name. The name
  // and namespace are written as they stand.
  std::string out = R"({"type":"record","name":")" + schema.name + '"';
  if (!schema.nameSpace.empty()) out += R"(,"namespace":")" + schema.nameSpace + '"';
  out += R"(,"fields":[)";
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    const AvroField& field = schema.fields[i];
    if (i != 0) out += ',';
    out += R"({"name":")" + field.name + R"(","type":)";
    AppendFieldType(out, field, schema.timeUnit);
    if (!field.doc.empty()) {
      out += R"(,"doc":)";
      AppendJsonString(out, field.doc);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace RowFormat
