// Cell reading for the row formats (see cell_reader.h).
#include "rowformat/cell_reader.h"

#include <algorithm>

namespace RowFormat {

// Room for the longest shortest-form double ("-2.2250738585072014e-308").
static_assert(CellReader::kBufferSize >= 32);

CellReader::CellReader(const MiniFrad& table) : rows_(table.cTile != nullptr ? table.NbRows : 0) {
  const size_t columns = std::min({static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)),
                                   table.ColNames.size(), table.ColTypes.size()});
  columns_.reserve(columns);
  for (size_t c = 0; c < columns; ++c) columns_.emplace_back(table, static_cast<long>(c));
}

bool CellReader::Read(size_t col, long row, char* buffer, CellView& out, int64_t dateTimeShiftNs) const {
  return ReadColumn(
      col, row, 1, [buffer](size_t) { return buffer; }, [&out](size_t, const CellView& cell) { out = cell; },
      dateTimeShiftNs);
}

}  // namespace RowFormat
