// Cell access and rendering of a MiniFrad: cell addresses, null tests, number
// and raw-byte conversions and the cell texts that the generator publishes.
// Every read of cMint is checked against cMintSize; cTile reads stay inside
// cTile for any table that passed Validate.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "datetime/date_time.h"
#include "table/cell_bytes.h"
#include "table/column_cells.h"
#include "table/mini_frad.h"
#include "table/number_text.h"

namespace {

// Shown for null texts, and by ToString for any column whose storage class has no cells.
constexpr char kNullText[] = "NULL";
// Written by ToStringVector in place of a text whose slot does not lie inside cMint.
constexpr char kErrorText[] = "ERROR";

// Truncates toward zero; NaN and values outside int64 give the int64 null.
long TruncateToInt64(double value) {
  // NaN fails both comparisons, so the negated test sends it to the null. The lower bound -2^63 is
  // exact in a double and the upper bound 2^63 is excluded, so 1e300 and -9.3e18 both give the
  // null.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return _null_value_bigint;
  return static_cast<long>(value);
}

// Passes the value of a number cell of storage class `storage` to `take`, as
// its stored type; a date-time as its spreadsheet serial when `asSerial`.
// False, `take` not called, for a class without numbers.
template <typename Take>
bool VisitNumber(int32_t storage, bool asSerial, const unsigned char* cell, Take take) {
  // Text and any class outside the four number classes fall to the default, so callers see them
  // only through the false return.
  switch (storage) {
    case st_int32:
      take(LoadCell<int32_t>(cell));
      return true;
    case st_int64: {
      const auto v = LoadCell<int64_t>(cell);
      if (asSerial) {
        // Only an int64 cell can be converted. Callers set asSerial only for kDateTimeType
        // columns, so a cell of 0 ns becomes the serial 25569.
        take(IO_Datetimes::DateTime::Datetime64ToExcel(v));
      } else {
        take(v);
      }
      return true;
    }
    case st_float:
      take(LoadCell<float>(cell));
      return true;
    case st_double:
      take(LoadCell<double>(cell));
      return true;
    default:
      return false;
  }
}

}  // namespace

// Cells lie column by column: a column's block starts at NbRows * ColOffsets[col], and the fixed
// cell of row r sits r * ColStride[col] bytes into it. A text block holds NbRows offsets of
// TextStride.first bytes, then NbRows lengths of TextStride.second bytes. Part 1 selects the
// length slot and any other part the offset slot. With 4 rows and an int64 column at offset 4, row
// 2 is at cTile + 16 + 16. Rows or columns outside the table, or no cTile, give null.
unsigned char* MiniFrad::GetCTilePtr(long row, long col, int part) const {
  if (row < 0 || col < 0 || row >= NbRows || col >= NbCols || cTile == nullptr) return nullptr;
  const long base = NbRows * ColOffsets[col];
  if (StorageOf(col) != st_text) return cTile + base + row * ColStride[col];
  if (part == 1) return cTile + NbRows * (ColOffsets[col] + TextStride.first) + TextStride.second * row;
  return cTile + base + TextStride.first * row;
}

// Writes `length` only when it returns a pointer, so a failed call leaves the caller's value as it
// was.
unsigned char* MiniFrad::GetCMintPtr(long row, long col, unsigned short& length) const {
  if (row < 0 || col < 0 || row >= NbRows || col >= NbCols || cTile == nullptr) return nullptr;
  if (StorageOf(col) != st_text) return nullptr;
  length = LoadCell<uint16_t>(GetCTilePtr(row, col, 1));
  const auto offset = LoadCell<uint64_t>(GetCTilePtr(row, col, 0));
  // Address arithmetic only: the caller checks the offset before reading.
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(cMint) + offset);
}

// Writes the text of the fixed-width cell of column `col` at `cell` to `out` (kMaxFixedText
// bytes) and returns its length.
size_t MiniFrad::WriteFixedCell(long col, const unsigned char* cell, char* out) const {
  // Only a date-time column gets its DateTimeSpecs entry; other kinds pass null.
  const ColumnCells::Kind kind = ColumnCells::KindOf(ColTypes[col]);
  return ColumnCells::WriteFixed(kind, kind == ColumnCells::Kind::kDateTime ? &DateTimeSpecs[col] : nullptr, cell,
                                 out);
}

// Returns the storage class rendered, or 0 on failure with `out` unchanged. The view points into
// `buffer` for a number, into cMint for a text, or at kNullText, so it lives only as long as those
// do. A zero-length text is empty and its offset is not checked.
int32_t MiniFrad::ViewCellText(long col, long row, char* buffer, std::string_view& out) const {
  if (col < 0 || col >= NbCols || row < 0 || row >= NbRows || cTile == nullptr) return 0;
  const int32_t storage = StorageOf(col);
  // Every class from st_int32 to st_double is treated as fixed-width and rendered into `buffer`.
  if (storage >= st_int32 && storage <= st_double) {
    out = std::string_view(buffer, WriteFixedCell(col, GetCTilePtr(row, col, 0), buffer));
    return storage;
  }
  if (storage != st_text) return 0;
  const long base = NbRows * ColOffsets[col];
  // These are the offset and length slots that GetCTilePtr gives for parts 0 and 1, addressed
  // inline.
  const auto offset = LoadCell<uint64_t>(cTile + base + TextStride.first * row);
  const auto length = LoadCell<uint16_t>(cTile + base + NbRows * TextStride.first + TextStride.second * row);
  if (length == 0) {
    out = std::string_view();
  } else if (!TextInHeap(offset, length)) {
    return 0;
  } else if (IsNullText(cMint + offset, length)) {
    out = kNullText;
  } else {
    out = std::string_view(reinterpret_cast<const char*>(cMint + offset), length);
  }
  return st_text;
}

// A column outside the table returns false and leaves `out` alone. A row outside it empties `out`,
// because the view stays empty.
bool MiniFrad::ToString(long col, long row, std::string& out) const {
  if (col < 0 || col >= NbCols) return false;
  const int32_t storage = StorageOf(col);
  if (storage < st_int32 || storage > st_text) {
    out = kNullText;
    return false;
  }
  char buffer[kMaxFixedText];
  std::string_view text;
  const bool rendered = ViewCellText(col, row, buffer, text) != 0;
  out.assign(text);
  return rendered;
}

// With count >= 1, `rows` lists count row indexes; otherwise every row is rendered in order. `out`
// must already hold at least that many strings and is never resized, and strings past them keep
// their text. Every row index is checked before anything is written, so a refusal leaves `out`
// intact, except for a classless column, which clears it.
bool MiniFrad::ToStringVector(std::vector<std::string>& out, long col, long count, unsigned int* rows) const {
  if (col < 0 || col >= NbCols) return false;
  const int32_t storage = StorageOf(col);
  if (storage < st_int32 || storage > st_text) {
    out.clear();
    return false;
  }
  const bool listed = count >= 1;
  const long cells = listed ? count : std::max<long>(NbRows, 0);
  if (static_cast<uint64_t>(cells) > out.size() || (listed && rows == nullptr)) return false;
  if (listed) {
    for (long i = 0; i < cells; ++i) {
      if (rows[i] >= static_cast<uint64_t>(NbRows)) return false;
    }
  }
  // With nothing to render the call succeeds, even without cTile.
  if (cells == 0) return true;
  if (cTile == nullptr) return false;

  auto rowAt = [&](long i) -> long { return listed ? rows[i] : i; };
  const unsigned char* base = cTile + NbRows * ColOffsets[col];
  if (storage != st_text) {
    const long stride = ColStride[col];
    for (long i = 0; i < cells; ++i) {
      char text[kMaxFixedText];
      out[i].assign(text, WriteFixedCell(col, base + rowAt(i) * stride, text));
    }
    return true;
  }
  const unsigned char* lengths = base + NbRows * TextStride.first;
  for (long i = 0; i < cells; ++i) {
    const long r = rowAt(i);
    const auto offset = LoadCell<uint64_t>(base + TextStride.first * r);
    const auto length = LoadCell<uint16_t>(lengths + TextStride.second * r);
    // Unlike ViewCellText, this tests the offset first even for an empty text. So offset 4 with
    // length 0 over a 4-byte heap gives ERROR here but an empty string from ToString.
    if (offset >= cMintSize || !TextInHeap(offset, length)) {
      out[i] = kErrorText;
    } else if (IsNullText(cMint + offset, length)) {
      out[i] = kNullText;
    } else {
      out[i].assign(reinterpret_cast<const char*>(cMint + offset), length);
    }
  }
  return true;
}

// Null cells convert as their plain values; for example, the int32 null gives -2147483648.0. A
// column or row outside the table returns false with `out` untouched. A class without numbers sets
// the double null bits and returns false.
bool MiniFrad::ToDouble(long col, long row, double& out, bool excelDates) const {
  if (col < 0 || col >= NbCols || row < 0 || row >= NbRows) return false;
  const bool asSerial = excelDates && ColTypes[col] == kDateTimeType;
  if (VisitNumber(StorageOf(col), asSerial, GetCTilePtr(row, col, 0),
                  [&](auto v) { out = static_cast<double>(v); })) {
    return true;
  }
  // The null is a bit pattern, so it is copied bit for bit rather than converted.
  out = std::bit_cast<double>(_null_value_bigfloat);
  return false;
}

// Integers are copied. Floating values go through TruncateToInt64, and so does a date-time serial
// when it is floating, so 2.9 gives 2 and -2.9 gives -2.
bool MiniFrad::ToInt64(long col, long row, long& out, bool excelDates) const {
  if (col < 0 || col >= NbCols || row < 0 || row >= NbRows) return false;
  const bool asSerial = excelDates && ColTypes[col] == kDateTimeType;
  if (VisitNumber(StorageOf(col), asSerial, GetCTilePtr(row, col, 0), [&](auto v) {
        if constexpr (std::is_floating_point_v<decltype(v)>) {
          out = TruncateToInt64(v);
        } else {
          out = v;
        }
      })) {
    return true;
  }
  out = _null_value_bigint;
  return false;
}

// Copies the cell's stored bytes: ColStride bytes for a number, the text's bytes for a text. The
// null text yields its single zero byte. The empty text yields an empty buffer, without its offset
// being checked. Failures return before `out` is resized.
bool MiniFrad::ToBuffer(long col, long row, AppCore::CharBuffer& out) const {
  if (col < 0 || col >= NbCols || row < 0 || row >= NbRows) return false;
  const int32_t storage = StorageOf(col);
  if (storage >= st_int32 && storage <= st_double) {
    const unsigned long width = ColStride[col];
    out.Resize(width);
    MemCpy(reinterpret_cast<unsigned char*>(out.Data), GetCTilePtr(row, col, 0), width, 0);
    return true;
  }
  if (storage != st_text) return false;
  const auto length = LoadCell<uint16_t>(GetCTilePtr(row, col, 1));
  const auto offset = LoadCell<uint64_t>(GetCTilePtr(row, col, 0));
  if (length != 0 && !TextInHeap(offset, length)) return false;
  out.Resize(length);
  if (length != 0) MemCpy(reinterpret_cast<unsigned char*>(out.Data), cMint + offset, length, 0);
  return true;
}

// Float and double nulls are compared as bits, so a NaN with other bits counts as a value. A text
// is null when it is one zero byte inside cMint; the empty text is not. Anything outside the
// table, or classless, is not null.
bool MiniFrad::ValueIsNull(long col, long row) const {
  if (col < 0 || col >= NbCols || row < 0 || row >= NbRows) return false;
  const unsigned char* cell = GetCTilePtr(row, col, 0);
  switch (StorageOf(col)) {
    case st_int32:
      return LoadCell<int32_t>(cell) == _null_value_int;
    case st_int64:
      return LoadCell<int64_t>(cell) == _null_value_bigint;
    case st_float:
      return LoadCell<uint32_t>(cell) == _null_value_float;
    case st_double:
      return LoadCell<uint64_t>(cell) == _null_value_bigfloat;
    case st_text: {
      const auto length = LoadCell<uint16_t>(GetCTilePtr(row, col, 1));
      const auto offset = LoadCell<uint64_t>(cell);
      return length == 1 && offset < cMintSize && cMint[offset] == 0;
    }
    default:
      return false;
  }
}

// Returns the cTile and cMint bytes of a row range. A bound outside the table falls back to the
// first or last row, and a reversed range is swapped. With 4 rows, (5, 2) becomes (0, 2) and (2,
// 1) becomes (1, 2).
std::pair<int64_t, int64_t> MiniFrad::GetSize(long firstRow, long lastRow) const {
  // A table without rows occupies nothing, whatever the range asked for.
  if (NbRows <= 0) return {0, 0};
  const long lastIndex = NbRows - 1;
  long first = firstRow < 0 || firstRow > lastIndex ? 0 : firstRow;
  long last = lastRow < 0 || lastRow > lastIndex ? lastIndex : lastRow;
  if (first > last) std::swap(first, last);
  const int64_t tileBytes = (last - first + 1) * RowSize;
  if (cMintSize == 0 || cMint == nullptr || cTile == nullptr) return {tileBytes, 0};
  uint64_t mintBytes = 0;
  for (long c = 0; c < NbCols; ++c) {
    if (StorageOf(c) != st_text) continue;
    const auto lastOffset = LoadCell<uint64_t>(GetCTilePtr(last, c, 0));
    const auto lastLength = LoadCell<uint16_t>(GetCTilePtr(last, c, 1));
    const auto firstOffset = LoadCell<uint64_t>(GetCTilePtr(first, c, 0));
    // Counts from the first row's offset to the end of the last row's text. This equals the
    // column's share of the range when its texts lie in row order.
    mintBytes += lastOffset + lastLength - firstOffset;
  }
  return {tileBytes, static_cast<int64_t>(mintBytes)};
}

void MiniFrad::FloatToString(float value, std::string& out, unsigned char minPlaces,
                             unsigned char precision) const {
  // Both number-to-text helpers forward to MF with the same arguments.
  MF::FloatToString(value, out, minPlaces, precision);
}

void MiniFrad::DoubleToString(double value, std::string& out, unsigned char minPlaces,
                              unsigned char precision) const {
  MF::DoubleToString(value, out, minPlaces, precision);
}
