// avro_rows: prints a table file's Avro record schema and the Avro binary of each of its rows, so
// that tests can decode our bytes with an independent Avro reader.
//
//   avro_rows <table file> [--millis] [--name NAME] [--namespace NAMESPACE]
//
// Line 1 is the schema's JSON text; then one line per row, the row's bytes in hex (an empty line
// for a row of no bytes). A table without a schema or a row that cannot be encoded ends the
// output with one line on standard error and exit status 1; bad usage exits 2.
#include <cstdio>
#include <string>

#include "rowformat/avro_encoder.h"
#include "rowformat/avro_schema.h"
#include "vorla/common/table_file.h"

namespace {

int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "avro_rows: %s\n", message.c_str());
  return status;
}

void PrintHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line;
  for (const char b : bytes) {
    line += kDigits[static_cast<unsigned char>(b) >> 4];
    line += kDigits[static_cast<unsigned char>(b) & 15];
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  RowFormat::AvroSchemaOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--millis") {
      options.timeUnit = RowFormat::AvroTimeUnit::kMillis;
    } else if ((arg == "--name" || arg == "--namespace") && i + 1 < argc) {
      (arg == "--name" ? options.name : options.nameSpace) = argv[++i];
    } else if (path.empty() && !arg.starts_with("-")) {
      path = arg;
    } else {
      return Fail("usage: avro_rows <table file> [--millis] [--name NAME] [--namespace NAMESPACE]", 2);
    }
  }
  if (path.empty())
    return Fail("usage: avro_rows <table file> [--millis] [--name NAME] [--namespace NAMESPACE]", 2);

  Vorla::TableFile file;
  if (const Vorla::Status opened = Vorla::OpenTableFile(path, file); !opened)
    return Fail(opened.Error().Message());
  const RowFormat::AvroSchemaResult derived = RowFormat::DeriveAvroSchema(file.table, options);
  if (!derived.schema) return Fail(RowFormat::DescribeAvroSchemaError(derived.error));
  std::printf("%s\n", RowFormat::AvroSchemaJson(*derived.schema).c_str());

  const RowFormat::AvroEncoder encoder(file.table, *derived.schema);
  std::string row;
  for (long r = 0; r < static_cast<long>(file.table.NbRows); ++r) {
    row.clear();
    RowFormat::AvroEncodeFailure failure;
    if (!encoder.Encode(r, row, {}, &failure)) {
      const std::string column =
          failure.column >= 0 ? ", column '" + file.table.ColNames[failure.column] + "'" : "";
      return Fail("row " + std::to_string(r) + column + ": " +
                  RowFormat::AvroEncodeFailureReason(failure.why));
    }
    PrintHex(row);
  }
  return 0;
}
