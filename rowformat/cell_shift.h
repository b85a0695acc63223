// How a row replayed moved in time differs from the row as it is stored, for the encoders of
// every row format.
#pragma once

#include <cstdint>
#include <string_view>

namespace RowFormat {

// Changes made to a row's cells as it is encoded, for a row replayed moved in time: every
// DATETIME cell that is not null moves by `dateTimeNs`, and the cell of `column` (when not -1)
// is written as `text`, in the form the column's cells are written in (quoted for a text
// column, as it is for any other).
struct CellShift {
  int64_t dateTimeNs = 0;
  long column = -1;
  std::string_view text{};

  bool IsNone() const { return dateTimeNs == 0 && column < 0; }
};

}  // namespace RowFormat
