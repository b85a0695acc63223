// vorla import (see import.h): parses the CSV once into one text arena while inferring the
// types (csv_records.h), settles the types and builds the table (import_table.h), writes the
// table file under a temporary name and renames it into place.
#include "vorla/import.h"

#include <cstdio>
#include <filesystem>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"
#include "vorla/csv.h"
#include "vorla/csv_records.h"
#include "vorla/import_table.h"
#include "vorla/input_bytes.h"

namespace Vorla {

namespace {

std::string DefaultName(const std::string& output) {
  return std::filesystem::path(output).stem().string();
}

}  // namespace

int RunImport(const ImportOptions& options) {
  const auto fail = [](const std::string& message, int status) {
    std::fprintf(stderr, "vorla import: %s\n", message.c_str());
    return status;
  };
  std::string error;
  CsvRecords reader;
  {
    InputBytes input;
    if (!input.Open(options.input, error)) return fail(error, 1);
    const std::string_view text = input.View();
    reader.inputSize = text.size();
    reader.lineEnds = CountLineEnds(text);
    reader.types = options.types;
    reader.header = options.header;
    reader.progress = options.progress;
    const CsvResult parsed = ParseCsv(text, options.delimiter, reader.Sink());
    if (reader.badTypes) return fail(reader.error, 2);
    if (!parsed.ok) return fail(options.input + ": " + (parsed.stopped ? reader.error : parsed.error), 1);
  }
  if (reader.columns.empty()) return fail(options.input + ": no records, so no columns", 1);

  const uint64_t firstRecord = options.header ? 2 : 1;
  if (!ResolveTypes(reader.columns, reader.cells, firstRecord, error))
    return fail(options.input + ": " + error, 1);

  MiniFrad table;
  const std::string name = options.name.empty() ? DefaultName(options.output) : options.name;
  if (!BuildTable(reader.columns, reader.cells, name, firstRecord, table, error))
    return fail(options.input + ": " + error, 1);
  reader.cells.Clear();
  ByteStream stream(false);
  table.AddToByteStream(stream, name);
  if (const StreamFileResult saved = stream.SaveFile(options.output); !saved)
    return fail(options.output + ": " + saved.reason, 1);
  return 0;
}

}  // namespace Vorla
