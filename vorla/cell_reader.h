// The cells of one table as vorla's row formats (JSON, CSV) see them: each cell is a null, a
// number, a number that is not finite, or a text. Numbers are the shortest text that reads back
// to the same value (std::to_chars); a date-time is a text in its column's format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "table/column_cells.h"
#include "table/mini_frad.h"

namespace Vorla {

enum class CellKind { kNull, kNumber, kNonFinite, kText };

struct CellView {
  CellKind kind = CellKind::kNull;
  std::string_view text;  // empty for a null
};

// Reads cells of one table. Each column's way of reading is chosen once, when the reader is
// made; make a new reader after the table's columns change. The table must outlive it.
class CellReader {
 public:
  // Room a caller gives Read for a rendered number or date-time.
  static constexpr size_t kBufferSize = MiniFrad::kMaxFixedText;

  explicit CellReader(const MiniFrad& table);

  // Columns the reader serves: those the table has a name and a type for.
  size_t Columns() const { return columns_.size(); }

  // Reads cell (col, row); `col` must be below Columns(). A number or date-time is rendered
  // into `buffer` (kBufferSize bytes) and `out.text` views it there; a text cell's `out.text`
  // views the table's text heap. Nulls: the column's null value, the null text, and every cell
  // of a column without storage. False, `out` unchanged, when the row lies outside the table
  // or the text lies outside the heap.
  // A date-time that is not null reads as moved by `dateTimeShiftNs`.
  bool Read(size_t col, long row, char* buffer, CellView& out, int64_t dateTimeShiftNs = 0) const;
  // Whether the cells of `col` read as texts (CellKind::kText) when not null.
  bool IsTextColumn(size_t col) const {
    const ColumnCells::Kind kind = columns_[col].CellKind();
    return kind == ColumnCells::Kind::kText || kind == ColumnCells::Kind::kDateTime;
  }

 private:
  long rows_;         // rows that can be read: none without storage
  std::vector<ColumnCells> columns_;
};

}  // namespace Vorla
