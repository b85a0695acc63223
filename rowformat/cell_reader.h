// The cells of one table as vorla's row formats (JSON, CSV) see them: each cell is a null, a
// number, a number that is not finite, or a text. Numbers are the shortest text that reads back
// to the same value (std::to_chars); a date-time is a text in its column's format.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/column_cells.h"
#include "table/mini_frad.h"
#include "table/number_text.h"

namespace RowFormat {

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
  // Reads the cells (col, first + i) for i in [0, count) as Read does, the column's way of
  // reading chosen once for them all: visit(i, cell) for each in turn, after a number or
  // date-time was rendered into bufferFor(i) (kBufferSize bytes, which `cell` views until the
  // next call). False at the first cell that cannot be read, with the cells before it visited.
  template <typename BufferFor, typename Visit>
  bool ReadColumn(size_t col, long first, size_t count, BufferFor&& bufferFor, Visit&& visit,
                  int64_t dateTimeShiftNs = 0) const;
  // Whether the cells of `col` read as texts (CellKind::kText) when not null.
  bool IsTextColumn(size_t col) const {
    const ColumnCells::Kind kind = columns_[col].CellKind();
    return kind == ColumnCells::Kind::kText || kind == ColumnCells::Kind::kDateTime;
  }

 private:
  // A number rendered into `buffer` as the shortest text that reads back to it.
  template <typename Number>
  static CellView NumberView(Number value, char* buffer);

  long rows_;         // rows that can be read: none without storage
  std::vector<ColumnCells> columns_;
};

template <typename Number>
CellView CellReader::NumberView(Number value, char* buffer) {
  size_t length;
  if constexpr (std::is_integral_v<Number>) {
    length = MF::IntegerToChars(value, buffer);
  } else if constexpr (std::is_same_v<Number, double>) {
    length = MF::ShortestDoubleToChars(value, buffer, kBufferSize);
  } else {
    length = static_cast<size_t>(std::to_chars(buffer, buffer + kBufferSize, value).ptr - buffer);
  }
  CellKind kind = CellKind::kNumber;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) kind = CellKind::kNonFinite;
  }
  return {kind, std::string_view(buffer, length)};
}

template <typename BufferFor, typename Visit>
bool CellReader::ReadColumn(size_t col, long first, size_t count, BufferFor&& bufferFor, Visit&& visit,
                            int64_t dateTimeShiftNs) const {
  const ColumnCells& cells = columns_[col];
  if (cells.CellKind() == ColumnCells::Kind::kNone) {
    for (size_t i = 0; i < count; ++i) visit(i, CellView{});
    return true;
  }
  if (first < 0 || first > rows_ || count > static_cast<size_t>(rows_ - first)) return false;
  // One loop per kind, so that the kind is looked at once per column rather than once per cell.
  const auto forEach = [&](auto readOne) {
    for (size_t i = 0; i < count; ++i) visit(i, readOne(first + static_cast<long>(i), i));
  };
  switch (cells.CellKind()) {
    case ColumnCells::Kind::kInt32:
      forEach([&](long row, size_t i) {
        const auto v = LoadCell<int32_t>(cells.Cell(row));
        return v == _null_value_int ? CellView{} : NumberView(v, bufferFor(i));
      });
      return true;
    case ColumnCells::Kind::kInt64:
      forEach([&](long row, size_t i) {
        const auto v = LoadCell<int64_t>(cells.Cell(row));
        return v == _null_value_bigint ? CellView{} : NumberView(v, bufferFor(i));
      });
      return true;
    case ColumnCells::Kind::kDateTime:
      forEach([&](long row, size_t i) {
        const auto v = LoadCell<int64_t>(cells.Cell(row));
        if (v == _null_value_bigint) return CellView{};
        IO_Datetimes::DateTime dt;
        dt.FromDatetime64_ns(v + dateTimeShiftNs);
        char* const buffer = bufferFor(i);
        return CellView{CellKind::kText, std::string_view(buffer, cells.DateTime().DatetimeToChars(dt, buffer))};
      });
      return true;
    case ColumnCells::Kind::kFloat:
      forEach([&](long row, size_t i) {
        const auto v = LoadCell<float>(cells.Cell(row));
        return IsNullFloat(v) ? CellView{} : NumberView(v, bufferFor(i));
      });
      return true;
    case ColumnCells::Kind::kDouble:
      forEach([&](long row, size_t i) {
        const auto v = LoadCell<double>(cells.Cell(row));
        return IsNullDouble(v) ? CellView{} : NumberView(v, bufferFor(i));
      });
      return true;
    case ColumnCells::Kind::kText:
      // The length 0 is the empty text, and one zero byte the null text.
      for (size_t i = 0; i < count; ++i) {
        std::string_view text;
        switch (cells.Text(first + static_cast<long>(i), text)) {
          case ColumnCells::TextRead::kOutside:
            return false;
          case ColumnCells::TextRead::kNull:
            visit(i, CellView{});
            break;
          case ColumnCells::TextRead::kText:
            visit(i, CellView{CellKind::kText, text});
            break;
        }
      }
      return true;
    case ColumnCells::Kind::kNone:
      break;
  }
  return true;
}

}  // namespace RowFormat
