// Cell reading for the row formats (see cell_reader.h).
#include "vorla/cell_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/number_text.h"

namespace Vorla {

namespace {

// Room for the longest shortest-form double ("-2.2250738585072014e-308").
static_assert(CellReader::kBufferSize >= 32);

// Renders `value` into `buffer` and views it there, marking NaN and infinities as kNonFinite while
// keeping their text.
template <typename Number>
CellView NumberView(Number value, char* buffer) {
  size_t length;
  if constexpr (std::is_integral_v<Number>) {
    length = MF::IntegerToChars(value, buffer);
  } else if constexpr (std::is_same_v<Number, double>) {
    length = MF::ShortestDoubleToChars(value, buffer, CellReader::kBufferSize);
  } else {
    // The float case: std::to_chars with no format gives the shortest text that reads back to the
    // same float, bounded by kBufferSize.
    length = static_cast<size_t>(std::to_chars(buffer, buffer + CellReader::kBufferSize, value).ptr - buffer);
  }
  CellKind kind = CellKind::kNumber;
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) kind = CellKind::kNonFinite;
  }
  return {kind, std::string_view(buffer, length)};
}

}  // namespace

// Without storage (cTile null) no row is readable; columns are the fewest of NbCols (a negative
// count as 0), names and types, so each served column has both a name and a type.
CellReader::CellReader(const MiniFrad& table) : rows_(table.cTile != nullptr ? table.NbRows : 0) {
  const size_t columns = std::min({static_cast<size_t>(std::max<int64_t>(table.NbCols, 0)),
                                   table.ColNames.size(), table.ColTypes.size()});
  columns_.reserve(columns);
  for (size_t c = 0; c < columns; ++c) columns_.emplace_back(table, static_cast<long>(c));
}

bool CellReader::Read(size_t col, long row, char* buffer, CellView& out, int64_t dateTimeShiftNs) const {
  const ColumnCells& cells = columns_[col];
  // A column without storage reads as null for every row, checked before the row range, so even an
  // out-of-range row succeeds here.
  if (cells.CellKind() == ColumnCells::Kind::kNone) {
    out = CellView{};
    return true;
  }
  if (row < 0 || row >= rows_) return false;
  switch (cells.CellKind()) {
    case ColumnCells::Kind::kInt32: {
      const auto v = LoadCell<int32_t>(cells.Cell(row));
      // The type's null value becomes a null cell, not a number.
      out = v == _null_value_int ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case ColumnCells::Kind::kInt64: {
      const auto v = LoadCell<int64_t>(cells.Cell(row));
      out = v == _null_value_bigint ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case ColumnCells::Kind::kDateTime: {
      const auto v = LoadCell<int64_t>(cells.Cell(row));
      if (v == _null_value_bigint) {
        out = CellView{};
        return true;
      }
      IO_Datetimes::DateTime dt;
      // The shift is added to the stored nanoseconds before conversion, so it moves the rendered
      // time but not the null test above.
      dt.FromDatetime64_ns(v + dateTimeShiftNs);
      // The column's own date-time format writes into `buffer`, and the length it returns bounds
      // the view.
      out = {CellKind::kText, std::string_view(buffer, cells.DateTime().DatetimeToChars(dt, buffer))};
      return true;
    }
    case ColumnCells::Kind::kFloat: {
      const auto v = LoadCell<float>(cells.Cell(row));
      out = IsNullFloat(v) ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case ColumnCells::Kind::kDouble: {
      const auto v = LoadCell<double>(cells.Cell(row));
      out = IsNullDouble(v) ? CellView{} : NumberView(v, buffer);
      return true;
    }
    case ColumnCells::Kind::kText: {
      // The length 0 is the empty text, and one zero byte the null text.
      std::string_view text;
      // A text outside the heap fails; the null text and a real text both succeed, the latter
      // viewing the heap directly.
      switch (cells.Text(row, text)) {
        case ColumnCells::TextRead::kOutside:
          return false;
        case ColumnCells::TextRead::kNull:
          out = CellView{};
          return true;
        case ColumnCells::TextRead::kText:
          out = {CellKind::kText, text};
          return true;
      }
      // Reached only if Text returns a value other than the three handled.
      return false;
    }
    case ColumnCells::Kind::kNone:
      break;
  }
  return true;
}

}  // namespace Vorla
