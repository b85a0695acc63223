// Bulk loading of a new in-memory MiniFrad, column by column. The caller
// declares the table whole (name, row count, columns, and each text column's
// text heap bytes), the builder sizes cTile and cMint once, then the caller
// hands over each column's cells, as typed values or as texts, and finally
// takes the table. Every failure is a BuildResult; nothing throws or prints.
//
// Cells land where the table keeps them (see mini_frad.h): column c fills
// NbRows * ColStride[c] bytes of cTile from NbRows * ColOffsets[c]; a text
// column's cells are NbRows 8-byte cMint offsets, then NbRows 2-byte lengths.
// Each text column owns one part of cMint, the parts in column order and each
// exactly its declared bytes long; its texts lie there in row order. A text
// column's ColSizes entry is its longest text, at least 4; a fixed column's is
// its cell width.
//
// Writes of fixed-width cells are positional: rows [from, from + n) of one
// column touch only those rows' bytes, so disjoint ranges could be written
// independently. A text column's texts are written in row order, each batch
// starting at the column's next unwritten row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "datetime/datetime_parser.h"
#include "table/cell_input.h"
#include "table/mini_frad.h"
#include "table/text_cell.h"

// The outcome of one builder step. On failure `reason` says what was refused;
// `column` and `row` locate the refused cell when there is one, else -1.
struct BuildResult {
  bool ok = true;
  std::string reason;
  int64_t column = -1;
  int64_t row = -1;

  explicit operator bool() const { return ok; }
  static BuildResult Fail(std::string reason, int64_t column = -1, int64_t row = -1) {
    return {false, std::move(reason), column, row};
  }
};

class MiniFradBuilder {
 public:
  struct Column {
    std::string name;
    int32_t type = 6;
    // Text column: the cMint bytes of all its cells, HeapBytes of each.
    uint64_t textBytes = 0;
    // Text column: the longest text accepted; 0 means the type's Width. At
    // most 65535, what the length slot holds.
    int32_t textLimit = 0;
    // DATETIME column: the format text its cells render with.
    std::string format;
  };

  // Bytes a text cell takes in cMint: its length, or 1 for the null text (one
  // zero byte).
  static uint64_t HeapBytes(const TextCell& cell) { return cell.null ? 1 : cell.text.size(); }

  // Starts a new table in memory with `rows` rows and the given columns; the
  // cells are unset until written. Refused for a negative row count, a type
  // code outside the catalogue, a text limit beyond 65535, a row too wide for
  // the table's 32-bit column offsets, or storage that cannot be had. A
  // refused start leaves the builder without a table.
  BuildResult Start(const std::string& name, int64_t rows, const std::vector<Column>& columns);

  // Rows [from, from + values.size()) of column `col`, whose storage class
  // must be T's: int32_t (class 2), int64_t (class 3, DATETIME cells in
  // nanoseconds since 1970), float (4), double (5). Nulls are the null
  // sentinels of column_types.h.
  BuildResult WriteValues(int64_t col, int64_t from, std::span<const int32_t> values);
  BuildResult WriteValues(int64_t col, int64_t from, std::span<const int64_t> values);
  BuildResult WriteValues(int64_t col, int64_t from, std::span<const float> values);
  BuildResult WriteValues(int64_t col, int64_t from, std::span<const double> values);

  // Rows [from, from + cells.size()) of column `col` from texts. A text
  // column stores them (a null as the null text); a text longer than the
  // column's limit, or texts beyond the column's declared heap bytes, are
  // refused, the rows before it written. Other columns convert them by the
  // table's own rules (MiniFrad::ConvertCharsToINT/FLT, DATETIME through
  // DetectDatetime); a null or a text that does not convert stores the null.
  // Classless columns take no cells.
  BuildResult WriteTexts(int64_t col, int64_t from, std::span<const TextCell> cells);

  // As above for rows [from, from + count), the cell of row r being
  // cellOf(r) (a TextCell), asked once per row in row order; the bytes it
  // views need stay valid only until the next row is asked for. Spares a
  // caller whose cells are already indexed by row a batch to copy them into.
  template <typename CellOf>
  BuildResult WriteTexts(int64_t col, int64_t from, uint64_t count, CellOf&& cellOf);

  // Hands over the table once every row of every column has been written
  // (once each) and each text column has filled its declared heap bytes;
  // the builder is then empty. On failure the builder keeps the table.
  BuildResult Finish(MiniFrad& out);

 private:
  struct ColumnState {
    int64_t written = 0;    // rows written so far
    uint64_t heapBegin = 0; // text column: start of the column's part of cMint
    uint64_t heapAt = 0;    // text column: where the next text goes in cMint
    uint64_t heapEnd = 0;   // text column: end of the column's part of cMint
    uint64_t limit = 0;     // text column: longest text accepted
  };
  // The first cell of column `col`, checked: the column lies in the table,
  // has storage class `storage` (any when 0), and so do rows
  // [from, from + count).
  BuildResult Locate(int64_t col, int64_t from, uint64_t count, int32_t storage, unsigned char*& cells) const;
  template <typename T>
  BuildResult WriteFixed(int64_t col, int64_t from, std::span<const T> values, int32_t storage);
  template <typename CellOf>
  BuildResult StoreTexts(int64_t col, int64_t from, uint64_t count, unsigned char* offsets, CellOf& cellOf);
  template <typename T, typename CellOf, typename Convert>
  void StoreConverted(int64_t col, int64_t from, uint64_t count, unsigned char* block, CellOf& cellOf,
                      Convert convert);
  template <typename T, typename CellOf>
  void StoreNumbers(int64_t col, int64_t from, uint64_t count, unsigned char* block, CellOf& cellOf);
  // The refusals of WriteTexts, out of line to keep the cell loops small.
  BuildResult NoCells(int64_t col) const;
  BuildResult TextsOutOfOrder(int64_t col, int64_t from) const;
  BuildResult TextTooLong(int64_t col, int64_t row, uint64_t length) const;
  BuildResult TextsOverflow(int64_t col, int64_t row) const;

  MiniFrad table_;
  bool started_ = false;
  std::vector<ColumnState> columns_;
  IO_Datetimes::DatetimeParser parser_;
};

// The cell loops of WriteTexts live here, in the header, so that each caller's
// cellOf is inlined into them; the rest of the builder is in
// mini_frad_builder.cpp.

template <typename CellOf>
BuildResult MiniFradBuilder::WriteTexts(int64_t col, int64_t from, uint64_t count, CellOf&& cellOf) {
  unsigned char* block = nullptr;
  BuildResult located = Locate(col, from, count, 0, block);
  if (!located) return located;
  // The storage class is chosen once for the whole run of cells.
  const int32_t type = table_.ColTypes[col];
  switch (column_types_lookup[type].StorageType) {
    case st_text:
      return StoreTexts(col, from, count, block, cellOf);
    case st_int32:
      StoreNumbers<int32_t>(col, from, count, block, cellOf);
      return {};
    case st_int64:
      if (type == kDateTimeType) {
        StoreConverted<int64_t>(col, from, count, block, cellOf, [this](const TextCell& text) {
          return cellinput::DatetimeFromText(text, parser_);
        });
      } else {
        StoreNumbers<int64_t>(col, from, count, block, cellOf);
      }
      return {};
    case st_float:
      StoreNumbers<float>(col, from, count, block, cellOf);
      return {};
    case st_double:
      StoreNumbers<double>(col, from, count, block, cellOf);
      return {};
    default:
      return NoCells(col);
  }
}

// A text column's cells: NbRows uint64 offsets into cMint, then NbRows uint16
// lengths; the text itself is `length` bytes of cMint from its offset, the
// null text one zero byte. The column's progress is kept in locals and saved
// once, also when a refused text stops the run.
template <typename CellOf>
BuildResult MiniFradBuilder::StoreTexts(int64_t col, int64_t from, uint64_t count, unsigned char* offsets,
                                        CellOf& cellOf) {
  ColumnState& state = columns_[col];
  if (from != state.written) return TextsOutOfOrder(col, from);
  unsigned char* lengths = offsets + static_cast<uint64_t>(table_.NbRows) * MiniFrad::TextStride.first;
  unsigned char* heap = table_.cMint;
  const uint64_t limit = state.limit;
  const uint64_t heapEnd = state.heapEnd;
  uint64_t at = state.heapAt;
  int32_t longest = table_.ColSizes[col];
  BuildResult result;
  auto row = static_cast<uint64_t>(from);
  for (const uint64_t end = row + count; row < end; ++row) {
    const TextCell cell = cellOf(static_cast<int64_t>(row));
    const uint64_t length = HeapBytes(cell);
    if (!cell.null && length > limit) {
      result = TextTooLong(col, static_cast<int64_t>(row), length);
      break;
    }
    if (length > heapEnd - at) {
      result = TextsOverflow(col, static_cast<int64_t>(row));
      break;
    }
    if (cell.null) {
      heap[at] = 0;
    } else if (length != 0) {
      std::memcpy(heap + at, cell.text.data(), length);
      longest = std::max(longest, static_cast<int32_t>(length));
    }
    cellinput::StoreCell(offsets + row * MiniFrad::TextStride.first, at);
    cellinput::StoreCell(lengths + row * MiniFrad::TextStride.second, static_cast<uint16_t>(length));
    at += length;
  }
  state.heapAt = at;
  state.written = static_cast<int64_t>(row);
  table_.ColSizes[col] = longest;
  return result;
}

// A fixed column's cells from texts: sizeof(T) bytes each, row after row,
// each the value `convert` gives the row's text.
template <typename T, typename CellOf, typename Convert>
void MiniFradBuilder::StoreConverted(int64_t col, int64_t from, uint64_t count, unsigned char* block,
                                     CellOf& cellOf, Convert convert) {
  unsigned char* cell = block + static_cast<uint64_t>(from) * sizeof(T);
  for (uint64_t i = 0; i < count; ++i, cell += sizeof(T)) {
    cellinput::StoreCell<T>(cell, convert(cellOf(from + static_cast<int64_t>(i))));
  }
  columns_[col].written += static_cast<int64_t>(count);
}

// A number column's cells from texts, by the table's rule; the lambda makes
// the conversion a direct call in the loop.
template <typename T, typename CellOf>
void MiniFradBuilder::StoreNumbers(int64_t col, int64_t from, uint64_t count, unsigned char* block,
                                   CellOf& cellOf) {
  StoreConverted<T>(col, from, count, block, cellOf,
                    [](const TextCell& text) { return cellinput::NumberFromText<T>(text); });
}
