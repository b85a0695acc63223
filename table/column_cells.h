// The cells of one column, found once for a loop over rows. MiniFrad::ViewCellText looks up a
// column's storage class, where its cells start and how far apart they lie for every cell it
// reads; a row encoder that reads every cell of every row takes a ColumnCells per column
// instead and pays only for the cells themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datetime/date_time_format.h"

class MiniFrad;

class ColumnCells {
 public:
  // How the cells of a column are stored and written as text.
  enum class Kind : unsigned char { kNone, kInt32, kInt64, kDateTime, kFloat, kDouble, kText };
  // The kind of a column of type code `type`: kNone for a code outside the catalogue.
  static Kind KindOf(int32_t type);

  // What Text found: a text, the null text, or a text that lies outside the heap.
  enum class TextRead : unsigned char { kText, kNull, kOutside };

  // Column `col` of `table`, which must pass MiniFrad::LayoutDescribesStorage and outlive the
  // view: kNone for a column outside the table or without a storage class. A table without
  // storage has no cells to read.
  ColumnCells(const MiniFrad& table, long col);

  Kind CellKind() const { return kind_; }

  // The bytes of the cell of `row`, which must lie inside the table; fixed-width kinds only.
  const unsigned char* Cell(long row) const { return cells_ + row * stride_; }

  // The text of row `row` of a kText column; `row` must lie inside the table. The empty text
  // (length 0) is a kText.
  TextRead Text(long row, std::string_view& out) const;

  // Writes the text of the fixed-width cell of `row` to `out` (MiniFrad::kMaxFixedText bytes)
  // and returns its length: integers in decimal, floats with 6 and doubles with 12 significant
  // digits trimmed, a date-time in the column's format, and "NULL" for the kind's null value.
  size_t WriteFixed(long row, char* out) const { return WriteFixed(kind_, dateTime_, Cell(row), out); }
  // The same for the cell at `cell` of kind `kind` (kInt32 to kDouble); `dateTime` is read only
  // for a kDateTime.
  static size_t WriteFixed(Kind kind, const IO_Datetimes::DateTimeSpec* dateTime, const unsigned char* cell,
                           char* out);
  // WriteFixed for a kind known where it is called (kInt32 to kDouble), so that a loop over the
  // cells of one column looks at its kind once rather than for every cell.
  template <Kind kKind>
  static size_t WriteFixedAs(const IO_Datetimes::DateTimeSpec* dateTime, const unsigned char* cell,
                             char* out);

  // The format of a kDateTime column's cells.
  const IO_Datetimes::DateTimeSpec& DateTime() const { return *dateTime_; }

 private:
  Kind kind_ = Kind::kNone;
  const unsigned char* cells_ = nullptr;    // row 0's cell, or its cMint offset slot for a text
  int64_t stride_ = 0;                      // bytes from one row's fixed cell to the next
  const unsigned char* lengths_ = nullptr;  // a text column's length slots
  const unsigned char* heap_ = nullptr;     // cMint
  uint64_t heapSize_ = 0;
  const IO_Datetimes::DateTimeSpec* dateTime_;
};
