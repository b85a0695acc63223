// Column views for row loops (see column_cells.h).
#include "table/column_cells.h"

#include <cstring>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "table/number_text.h"

namespace {

// The text written for any null fixed cell; WriteNullText copies its 4 characters without the
// terminating zero, and callers take the returned length rather than looking for a terminator.
constexpr char kNullText[] = "NULL";

// Room for any fixed cell text: a date-time, a double, an int64.
static_assert(MiniFrad::kMaxFixedText >= MF::kDoubleTextBuffer && MiniFrad::kMaxFixedText >= 20);

// The format of columns that hold no date-times, so that every view has one.
const IO_Datetimes::DateTimeSpec kNoDateTime{};

}  // namespace

// The code is checked against the catalogue before it indexes column_types_lookup, which has 21
// entries. DATETIME (20) stores int64 like BIG INT but becomes kDateTime, so its cells are written
// in the column's format. The classless codes 0 and 1 match no case and fall through to kNone.
ColumnCells::Kind ColumnCells::KindOf(int32_t type) {
  if (!IsKnownColumnType(type)) return Kind::kNone;
  switch (column_types_lookup[type].StorageType) {
    case st_int32:
      return Kind::kInt32;
    case st_int64:
      return type == kDateTimeType ? Kind::kDateTime : Kind::kInt64;
    case st_float:
      return Kind::kFloat;
    case st_double:
      return Kind::kDouble;
    case st_text:
      return Kind::kText;
  }
  return Kind::kNone;
}

// dateTime_ starts at the shared empty spec, so DateTime() always has a target. A column outside
// the table keeps kNone and null pointers. A table without cTile keeps the column's kind but has
// no cells.
ColumnCells::ColumnCells(const MiniFrad& table, long col) : dateTime_(&kNoDateTime) {
  if (col < 0 || col >= table.NbCols) return;
  kind_ = KindOf(table.ColTypes[col]);
  if (table.cTile == nullptr) return;  // no rows to read
  // Each column holds the cells of every row in one run, so column col starts at NbRows times its
  // per-row offset. For example, 3 rows and ColOffsets[col] = 4 put row 0's cell at byte 12 of
  // cTile.
  const int64_t base = table.NbRows * table.ColOffsets[col];
  cells_ = table.cTile + base;
  stride_ = table.ColStride[col];
  if (kind_ == Kind::kText) {
    // A text column holds all the rows' cMint offset slots first and then all their 2-byte length
    // slots. The lengths therefore start NbRows offset strides past base.
    lengths_ = table.cTile + base + table.NbRows * MiniFrad::TextStride.first;
    heap_ = table.cMint;
    heapSize_ = table.cMintSize;
  } else if (kind_ == Kind::kDateTime) {
    dateTime_ = &table.DateTimeSpecs[col];
  }
}

// Reads the row's 64-bit cMint offset and 16-bit length from their two slot runs, then checks them
// against the heap before it forms a view.
ColumnCells::TextRead ColumnCells::Text(long row, std::string_view& out) const {
  const auto offset = LoadCell<uint64_t>(cells_ + row * MiniFrad::TextStride.first);
  const auto length = LoadCell<uint16_t>(lengths_ + row * MiniFrad::TextStride.second);
  // The empty text is answered before the heap checks, so it is a kText even when its offset
  // points nowhere.
  if (length == 0) {
    out = std::string_view();
    return TextRead::kText;
  }
  // Checking offset <= heapSize_ first lets the length be compared with heapSize_ - offset without
  // wrapping. For example, heap 10, offset 8 and length 3 give kOutside. On kOutside and kNull,
  // out is left as it was.
  if (offset > heapSize_ || length > heapSize_ - offset) return TextRead::kOutside;
  const unsigned char* bytes = heap_ + offset;
  if (IsNullText(bytes, length)) return TextRead::kNull;
  out = std::string_view(reinterpret_cast<const char*>(bytes), length);
  return TextRead::kText;
}

namespace {

size_t WriteNullText(char* out) {
  std::memcpy(out, kNullText, sizeof kNullText - 1);
  return sizeof kNullText - 1;
}

// ColumnCells::WriteFixedAs, inlined into WriteFixed's switch.
template <ColumnCells::Kind kKind>
[[gnu::always_inline]] inline size_t FixedCellText(const IO_Datetimes::DateTimeSpec* dateTime,
                                                   const unsigned char* cell, char* out) {
  using Kind = ColumnCells::Kind;
  // Each kind compares the exact bits of its own null sentinel before formatting. A null cell of
  // any kind falls through to "NULL".
  if constexpr (kKind == Kind::kInt32) {
    const auto v = LoadCell<int32_t>(cell);
    if (v != _null_value_int) return MF::IntegerToChars(v, out);
  } else if constexpr (kKind == Kind::kInt64) {
    const auto v = LoadCell<int64_t>(cell);
    if (v != _null_value_bigint) return MF::IntegerToChars(v, out);
  } else if constexpr (kKind == Kind::kDateTime) {
    const auto v = LoadCell<int64_t>(cell);
    if (v != _null_value_bigint) {
      IO_Datetimes::DateTime dt;
      dt.FromDatetime64_ns(v);
      // The int64 goes through FromDatetime64_ns, then is written in the column's own DateTimeSpec
      // format.
      return dateTime->DatetimeToChars(dt, out);
    }
  } else if constexpr (kKind == Kind::kFloat) {
    const auto v = LoadCell<float>(cell);
    if (!IsNullFloat(v)) return MF::FloatToChars(v, out, MF::kFloatTextBuffer, 0, 6);
  } else {
    static_assert(kKind == Kind::kDouble, "fixed-width kinds only");
    const auto v = LoadCell<double>(cell);
    if (!IsNullDouble(v)) return MF::DoubleToChars(v, out, MF::kDoubleTextBuffer, 0, 12);
  }
  return WriteNullText(out);
}

}  // namespace

template <ColumnCells::Kind kKind>
size_t ColumnCells::WriteFixedAs(const IO_Datetimes::DateTimeSpec* dateTime, const unsigned char* cell,
                                 char* out) {
  return FixedCellText<kKind>(dateTime, cell, out);
}

// The template's body lives only in this file, so the five fixed kinds are instantiated here for
// callers in other files to link against.
template size_t ColumnCells::WriteFixedAs<ColumnCells::Kind::kInt32>(const IO_Datetimes::DateTimeSpec*,
                                                                     const unsigned char*, char*);
template size_t ColumnCells::WriteFixedAs<ColumnCells::Kind::kInt64>(const IO_Datetimes::DateTimeSpec*,
                                                                     const unsigned char*, char*);
template size_t ColumnCells::WriteFixedAs<ColumnCells::Kind::kDateTime>(const IO_Datetimes::DateTimeSpec*,
                                                                        const unsigned char*, char*);
template size_t ColumnCells::WriteFixedAs<ColumnCells::Kind::kFloat>(const IO_Datetimes::DateTimeSpec*,
                                                                     const unsigned char*, char*);
template size_t ColumnCells::WriteFixedAs<ColumnCells::Kind::kDouble>(const IO_Datetimes::DateTimeSpec*,
                                                                      const unsigned char*, char*);

// kText and kNone have no fixed cell; they write "NULL" without reading cell.
size_t ColumnCells::WriteFixed(Kind kind, const IO_Datetimes::DateTimeSpec* dateTime,
                               const unsigned char* cell, char* out) {
  switch (kind) {
    case Kind::kInt32:
      return FixedCellText<Kind::kInt32>(dateTime, cell, out);
    case Kind::kInt64:
      return FixedCellText<Kind::kInt64>(dateTime, cell, out);
    case Kind::kDateTime:
      return FixedCellText<Kind::kDateTime>(dateTime, cell, out);
    case Kind::kFloat:
      return FixedCellText<Kind::kFloat>(dateTime, cell, out);
    case Kind::kDouble:
      return FixedCellText<Kind::kDouble>(dateTime, cell, out);
    case Kind::kText:
    case Kind::kNone:
      break;
  }
  return WriteNullText(out);
}
