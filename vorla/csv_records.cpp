// Collecting the CSV records of vorla import (see csv_records.h).
#include "vorla/csv_records.h"

#include <cstdio>

#include "table/column_types.h"
#include "vorla/type_names.h"

namespace Vorla {

// Called by ParseCsv for each field. In the first record, each field adds a column. With `header`
// set, the field names the column and is stored nowhere else. Otherwise columns are named Column0,
// Column1 and so on by position, and the field is kept as data.
bool CsvRecords::Field(const CsvField& f) {
  if (inHeader) {
    columns.emplace_back();
    columns.back().name = header ? std::string(f.text) : "Column" + std::to_string(columns.size() - 1);
    if (header) return true;
  }
  // Only data fields reach here, and `field` counts this record's fields. `record` is still
  // 0-based until EndRecord increments it, so +1 gives the record's number. With three columns, a
  // fourth field fails as "record N has more than 3 fields".
  if (field >= columns.size()) {
    error = "record " + std::to_string(record + 1) + " has more than " + std::to_string(columns.size()) +
            " fields";
    return false;
  }
  ImportColumn& col = columns[field++];
  cells.Add(f.text, !f.present);
  // A quoted empty field is the empty text for a TEXT column and a null for any other.
  if (f.present && !f.text.empty() && col.inferAll) col.guess.Add(f.text);
  return true;
}

// The first EndRecord fixes the column count. It sizes the CellStore from the input bytes and LF
// count plus one, an estimate of the records, and applies --types now that the count is known.
bool CsvRecords::EndRecord() {
  ++record;
  if (inHeader) {
    inHeader = false;
    cells.SetColumns(columns.size());
    cells.Reserve(inputSize, (lineEnds + 1) * columns.size());
    if (!types.empty()) {
      std::vector<int32_t> given;
      if (!ParseTypeList(types, columns.size(), given, error)) {
        badTypes = true;
        return false;
      }
      for (size_t c = 0; c < columns.size(); ++c) {
        columns[c].type = given[c];
        // A given DATETIME column still learns its values' shape, for its format.
        columns[c].inferAll = given[c] == kDateTimeType;
      }
    }
    // Without a header, the first record is data and falls through to the field-count check, with
    // `field` counted during that same record.
    if (header) return true;
  }
  // Every record must have as many fields as the first. Fewer fields fail here; more already
  // failed in Field.
  if (field != columns.size()) {
    error = "record " + std::to_string(record) + " has " + std::to_string(field) + " fields, expected " +
            std::to_string(columns.size());
    return false;
  }
  field = 0;
  return true;
}

void CsvRecords::Progress(size_t done, size_t total) {
  if (!progress || total == 0) return;
  // Redraws only when the whole percentage changes, at one # per 2 percent across 50 cells. For
  // example, 37% draws 18 # and 32 spaces.
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == lastPercent) return;
  lastPercent = percent;
  const int filled = percent / 2;
  std::fprintf(stderr, "\rreading [%.*s%*s] %3d%%", filled, "##################################################",
               50 - filled, "", percent);
  if (done == total) std::fputc('\n', stderr);
}

// Captureless lambdas convert to CsvSink's plain function pointers, with `this` passed as the
// context. This object must therefore stay in place while the parse runs.
CsvSink CsvRecords::Sink() {
  return {this, [](void* r, const CsvField& f) { return static_cast<CsvRecords*>(r)->Field(f); },
          [](void* r) { return static_cast<CsvRecords*>(r)->EndRecord(); },
          [](void* r, size_t done, size_t total) { static_cast<CsvRecords*>(r)->Progress(done, total); }};
}

}  // namespace Vorla
