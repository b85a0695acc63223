// The records of vorla import's CSV as they are parsed: the columns (named by the header or
// numbered), every field kept in a CellStore, and each column's type inference fed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorla/cell_store.h"
#include "vorla/csv.h"
#include "vorla/infer.h"

namespace Vorla {

// One column as read: its name and the type inference over its values (the texts are in the
// CellStore).
struct ImportColumn {
  std::string name;
  ColumnGuess guess;
  int32_t type = -1;  // given with --types, else inferred once read
  bool inferAll = true;
  std::string format;          // DATETIME: the column's format text
  std::vector<int64_t> dates;  // DATETIME: the cells
};

// The CsvSink of vorla import. A callback that returns false leaves the reason in `error`
// (and `badTypes` set when --types was refused).
struct CsvRecords {
  std::vector<ImportColumn> columns;
  CellStore cells;
  size_t inputSize = 0;  // bytes of the whole input, a bound on the text of all its fields
  size_t lineEnds = 0;   // LF bytes of the input, about the record count
  std::string types;     // --types, applied once the first record gives the column count
  bool badTypes = false;
  bool header = true;
  bool inHeader = true;
  bool progress = false;
  size_t field = 0;
  uint64_t record = 0;  // 1-based number of the record being read
  std::string error;
  int lastPercent = -1;

  bool Field(const CsvField& f);
  bool EndRecord();
  // Draws the progress bar on standard error when `progress` is set.
  void Progress(size_t done, size_t total);
  CsvSink Sink();
};

}  // namespace Vorla
