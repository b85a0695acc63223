// How vorla import lays its table out in the file: per column its type, how its date-times are
// read and where its cells and texts go, and the bytes of the file's head. The first pass's
// counts fix every place before the second pass writes a cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datetime/date_time_format.h"
#include "table/column_types.h"
#include "table/mini_frad.h"
#include "vorla/common/failure.h"
#include "vorla/import/first_pass.h"

namespace Vorla {

// How the date-times of a DATETIME column are read.
enum class DateRule {
  kShape,  // inferred of one shape: only texts its format renders back as written
  kIso,    // inferred by the ISO rule: ISO 8601 texts, converted to UTC
  kGiven,  // given with --types: any date-time text, an ISO 8601 one converted to UTC
};

// One column of the table, laid out in the file.
struct ColumnPlan {
  std::string name;
  int32_t type = kTextType;
  int32_t storage = 0;     // the type's storage class
  uint64_t textLimit = 0;  // text column: the longest text a cell takes
  DateRule dates = DateRule::kShape;
  IO_Datetimes::DateTimeSpec spec;  // DATETIME: the column's format
  uint64_t cellsAt = 0;             // file offset of row 0's cell; a text column's offsets, then its lengths
  uint64_t heapAt = 0;              // text column: file offset of its part of the text heap
  uint64_t heapBase = 0;            // text column: where that part starts in the heap
};

struct TablePlan {
  uint64_t rows = 0;
  std::vector<ColumnPlan> columns;
};

// The table in its file: where every cell goes, and the bytes of the file up to the cells
// (frame.head) and before the text heap (frame.mintHead), for the file of frame.size bytes.
struct TableLayout {
  TablePlan plan;
  MiniFrad::StoredFrame frame;
};

// Lays out the table `name` of the columns `scan` found, of `types` (given with --types when
// `typesGiven`, else inferred). Fails when the table would be too wide or too large.
Status LayOutTable(const std::string& name, const InputScan& scan, const std::vector<int32_t>& types,
                   bool typesGiven, TableLayout& layout);

}  // namespace Vorla
