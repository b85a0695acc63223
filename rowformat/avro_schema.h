// The Avro record schema of a table's rows: one field per column, in column order, as a value
// (what the Avro row encoder writes) and as its JSON text (what a reader or a registry needs).
//
// Column types and their Avro types:
//   INT                                        int
//   BIG INT                                    long
//   FLOAT                                      float
//   BIG FLOAT, LONGITUDE, LATITUDE, XCORD,
//     YCORD, ZCORD, XPERC, YPERC               double
//   TEXT, IMAGE, 3DOBJECT, FILE, URL,
//     NOTE3D, NOTE2D                           string
//   DATETIME                                   long, logicalType timestamp-micros (or -millis)
//   NULL, DROP (no cells)                      null
// A column that holds a null is the union ["null", T] with "default": null; a NaN or an
// infinity is a float or double value, not a null.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MiniFrad;

namespace RowFormat {

enum class AvroType : unsigned char {
  kNull,       // a column without cells: every row null, nothing written
  kInt,        // zig-zag varint of an int32
  kLong,       // zig-zag varint of an int64
  kFloat,      // 4 bytes, little-endian IEEE
  kDouble,     // 8 bytes, little-endian IEEE
  kString,     // varint byte length, then the UTF-8 bytes
  kTimestamp,  // a long counting the schema's time unit since 1970
};

enum class AvroTimeUnit : unsigned char { kMicros, kMillis };

struct AvroField {
  std::string name;  // a valid Avro name
  std::string doc;   // the column's own name when it was not a valid Avro name, else empty
  AvroType type = AvroType::kNull;
  bool nullable = false;  // ["null", type]: the column holds a null
};

struct AvroSchema {
  std::string name;       // the record's name
  std::string nameSpace;  // empty for none
  AvroTimeUnit timeUnit = AvroTimeUnit::kMicros;
  std::vector<AvroField> fields;  // field i is column i
};

struct AvroSchemaOptions {
  std::string name{};       // empty: the table's name made a valid Avro name
  std::string nameSpace{};  // empty for none
  AvroTimeUnit timeUnit = AvroTimeUnit::kMicros;
};

// Why a table has no schema: the facts, for the caller to word.
struct AvroSchemaError {
  enum class Kind {
    kSameName,    // columns `first` and `second` both became the field `name`
    kRecordName,  // the record name given, `name`, is not a valid Avro name
    kNamespace,   // the namespace given, `name`, is not dot-separated valid Avro names
  };
  Kind kind = Kind::kSameName;
  std::string first;
  std::string second;
  std::string name;
};

// One line saying what the error is, for a caller's message.
std::string DescribeAvroSchemaError(const AvroSchemaError& error);

struct AvroSchemaResult {
  std::optional<AvroSchema> schema;
  AvroSchemaError error;  // when there is no schema
};

// Whether `name` is a valid Avro name: [A-Za-z_][A-Za-z0-9_]*.
bool IsAvroName(std::string_view name);
// `name` made a valid Avro name: each character (a UTF-8 sequence, or a byte that is not part
// of one) that may not stand where it is becomes '_', a leading digit gets a '_' in front, and
// the empty name is "_".
std::string ToAvroName(std::string_view name);

// The schema of the rows of `table`, which must be loaded (it must pass
// MiniFrad::LayoutDescribesStorage): every cell is read to find the columns that hold a null.
AvroSchemaResult DeriveAvroSchema(const MiniFrad& table, const AvroSchemaOptions& options = {});

// The schema as compact JSON text: {"type":"record","name":...,"namespace":...,"fields":[...]}.
std::string AvroSchemaJson(const AvroSchema& schema);

}  // namespace RowFormat
