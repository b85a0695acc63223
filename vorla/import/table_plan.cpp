// The layout of vorla import's table (see table_plan.h).
#include "vorla/import/table_plan.h"

#include <algorithm>

namespace Vorla {

Status LayOutTable(const std::string& name, const InputScan& scan, const std::vector<int32_t>& types,
                   bool typesGiven, TableLayout& layout) {
  const size_t count = scan.names.size();
  MiniFrad shape;
  shape.New(name);
  shape.Set(0, scan.names, types, {});
  // A shape that did not take every column means a row is too wide.
  if (shape.NbCols != static_cast<int64_t>(count))
    return Failure("", "a row of these " + std::to_string(count) + " columns is too wide for a table");
  TablePlan& plan = layout.plan;
  plan.rows = scan.rows;
  plan.columns.assign(count, {});
  uint64_t heap = 0;
  for (size_t c = 0; c < count; ++c) {
    ColumnPlan& col = plan.columns[c];
    const ColumnScan& column = scan.columns[c];
    col.name = scan.names[c];
    col.type = types[c];
    col.storage = column_types_lookup[col.type].StorageType;
    if (col.type == kDateTimeType) {
      // Only a DATETIME guess supplies a format; a column typed DATETIME with --types over other
      // values gets an empty one.
      const std::string format = column.guess.Type() == kDateTimeType ? column.guess.DateTimeFormat() : "";
      shape.ColFormat[c].Code = format;
      col.spec.Set(format);
      col.dates = typesGiven                    ? DateRule::kGiven
                  : column.guess.IsoDateTimes() ? DateRule::kIso
                                                : DateRule::kShape;
    }
    if (col.storage != st_text) continue;
    col.textLimit = static_cast<uint64_t>(column_types_lookup[col.type].Width);
    // The shape's text width is at least the longest text seen, capped at the type's limit.
    shape.ColSizes[c] =
        std::max<int32_t>(shape.ColSizes[c], static_cast<int32_t>(std::min(column.longest, col.textLimit)));
    col.heapBase = heap;
    // Each text column's part of the heap is its text bytes plus one byte per null row, the '\0'
    // WriteText stores: 100 rows, 90 present and 500 bytes give 510.
    heap += column.textBytes + (scan.rows - column.present);
  }
  if (!shape.GetStoredFrame(name, static_cast<int64_t>(scan.rows), heap, layout.frame))
    return Failure("", "a table of " + std::to_string(scan.rows) + " rows of these columns is too large");
  for (size_t c = 0; c < count; ++c) {
    // ColOffsets is scaled by the row count, so each column's cells form one block after the
    // blocks of earlier columns.
    plan.columns[c].cellsAt = layout.frame.tileAt + scan.rows * static_cast<uint64_t>(shape.ColOffsets[c]);
    plan.columns[c].heapAt = layout.frame.mintAt + plan.columns[c].heapBase;
  }
  return {};
}

}  // namespace Vorla
