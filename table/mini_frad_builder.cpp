// MiniFradBuilder (see mini_frad_builder.h): the one place that lays out the
// cells of a table built in bulk.
#include "table/mini_frad_builder.h"

#include <climits>
#include <new>

#include "bytestream/coding.h"

namespace {

// A text cell's length slot holds 16 bits.
constexpr uint64_t kLengthSlotMax = UINT16_MAX;

// Turns a storage class into the word used in error messages; "no" covers 0 and any other code,
// which is what a column without a storage class reports.
const char* StorageName(int32_t storage) {
  switch (storage) {
    case st_int32:
      return "int32";
    case st_int64:
      return "int64";
    case st_float:
      return "float";
    case st_double:
      return "double";
    case st_text:
      return "text";
    default:
      return "no";
  }
}

}  // namespace

// Resets the builder, then checks every column and gives each text column its own slice of cMint,
// in column order, sized by its declared textBytes. For example, text columns declaring 10 and 5
// bytes get [0,10) and [10,15), and cMint becomes 15 bytes. Any failure leaves the table cleared
// and started_ false.
BuildResult MiniFradBuilder::Start(const std::string& name, int64_t rows, const std::vector<Column>& columns) {
  table_.Clear();
  columns_.clear();
  started_ = false;
  if (rows < 0) return BuildResult::Fail("a row count of " + std::to_string(rows) + " is refused");
  std::vector<std::string> names;
  std::vector<int32_t> types;
  std::vector<ColumnState> states(columns.size());
  uint64_t heap = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    const auto index = static_cast<int64_t>(c);
    if (!IsKnownColumnType(col.type)) {
      return BuildResult::Fail("column " + std::to_string(c) + ": type code " + std::to_string(col.type) +
                                   " is not in the catalogue",
                               index);
    }
    names.push_back(col.name);
    types.push_back(col.type);
    if (column_types_lookup[col.type].StorageType != st_text) continue;
    // A textLimit of 0 means the type's Width. Any other value must fit the 16-bit length slot, so
    // a negative limit or one above 65535 is refused.
    const int32_t limit = col.textLimit == 0 ? column_types_lookup[col.type].Width : col.textLimit;
    if (limit < 0 || static_cast<uint64_t>(limit) > kLengthSlotMax) {
      return BuildResult::Fail("column '" + col.name + "': a text limit of " + std::to_string(limit) +
                                   " is beyond the 65535 bytes a text cell's length holds",
                               index);
    }
    states[c].limit = static_cast<uint64_t>(limit);
    states[c].heapBegin = heap;
    states[c].heapAt = heap;
    // heap is the running end of the text slices. A sum that wraps past 64 bits is refused rather
    // than giving slices that overlap.
    if (__builtin_add_overflow(heap, col.textBytes, &heap))
      return BuildResult::Fail("the declared text bytes overflow", index);
    states[c].heapEnd = heap;
  }
  // New and Set may throw bad_alloc while reserving storage. It is turned into a failure result so
  // Start never throws for lack of memory.
  try {
    table_.New(name);
    table_.Set(rows, std::move(names), std::move(types), {});
  } catch (const std::bad_alloc&) {
    table_.Clear();
    return BuildResult::Fail("cannot reserve the cell storage");
  }
  // Set refuses a shape whose rows do not fit its 32-bit column offsets or
  // whose cell block size wraps, and claims no rows when the block could not
  // be had.
  if (table_.NbCols != static_cast<int64_t>(columns.size())) {
    table_.Clear();
    return BuildResult::Fail("the cell block of " + std::to_string(rows) + " rows of these columns is too large");
  }
  // A row count other than the one asked for means Set could not get the cell block. A layout that
  // does not describe cTile would let Locate point outside it.
  if (table_.NbRows != rows || !table_.LayoutDescribesStorage()) {
    table_.Clear();
    return BuildResult::Fail("cannot reserve the cell storage");
  }
  // Only DATETIME columns take the caller's format. Both the stored format code and the spec used
  // for rendering are set from it.
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].type != kDateTimeType) continue;
    table_.ColFormat[c].Code = columns[c].format;
    table_.DateTimeSpecs[c].Set(columns[c].format);
  }
  // cMint must be exactly the declared text bytes, so that Finish's check that every slice is
  // filled accounts for the whole heap.
  if (heap != table_.cMintSize && !table_.ResizeCMint(heap)) {
    table_.Clear();
    return BuildResult::Fail("cannot reserve the text storage");
  }
  // The per-column state is committed only once every step has succeeded. Writes are accepted only
  // after started_ is set.
  columns_ = std::move(states);
  started_ = true;
  return {};
}

// Shared check for every write. The column must exist, its storage class must match `storage` (0
// skips this check), and rows from .. from+count must lie inside the table. On success `cells` is
// the column's first cell.
BuildResult MiniFradBuilder::Locate(int64_t col, int64_t from, uint64_t count, int32_t storage,
                                    unsigned char*& cells) const {
  if (!started_) return BuildResult::Fail("no table has been started");
  if (col < 0 || col >= table_.NbCols) {
    return BuildResult::Fail("column " + std::to_string(col) + " is outside the " +
                                 std::to_string(table_.NbCols) + " columns",
                             col);
  }
  const int32_t type = table_.ColTypes[col];
  const int32_t own = column_types_lookup[type].StorageType;
  if (storage != 0 && own != storage) {
    return BuildResult::Fail("column '" + table_.ColNames[col] + "' holds " + StorageName(own) + " cells, not " +
                                 StorageName(storage),
                             col);
  }
  const auto rows = static_cast<uint64_t>(table_.NbRows);
  // The range is tested without computing from+count. With 100 rows, from 90 and count 10 pass,
  // count 11 fails, and a huge count cannot wrap around.
  if (from < 0 || static_cast<uint64_t>(from) > rows || count > rows - static_cast<uint64_t>(from)) {
    return BuildResult::Fail(std::to_string(count) + " cells from row " + std::to_string(from) +
                                 " do not fit the " + std::to_string(rows) + " rows",
                             col, from);
  }
  // Column-major layout: the column starts NbRows * ColOffsets[col] bytes into cTile.
  cells = table_.cTile + rows * static_cast<uint64_t>(table_.ColOffsets[col]);
  return {};
}

// A fixed column's cells: ColStride[col] bytes each, little-endian, row after
// row.
template <typename T>
BuildResult MiniFradBuilder::WriteFixed(int64_t col, int64_t from, std::span<const T> values, int32_t storage) {
  // Locate has matched the column's storage class to T, so sizeof(T) is the column's stride and
  // row `from` lies from * sizeof(T) bytes in.
  unsigned char* cells = nullptr;
  BuildResult located = Locate(col, from, values.size(), storage, cells);
  if (!located) return located;
  bytestream::EncodeScalarArray(reinterpret_cast<char*>(cells) + static_cast<uint64_t>(from) * sizeof(T),
                                values.data(), values.size());
  // Finish compares this running count of cells with NbRows.
  columns_[col].written += static_cast<int64_t>(values.size());
  return {};
}

BuildResult MiniFradBuilder::WriteValues(int64_t col, int64_t from, std::span<const int32_t> values) {
  return WriteFixed(col, from, values, st_int32);
}
BuildResult MiniFradBuilder::WriteValues(int64_t col, int64_t from, std::span<const int64_t> values) {
  return WriteFixed(col, from, values, st_int64);
}
BuildResult MiniFradBuilder::WriteValues(int64_t col, int64_t from, std::span<const float> values) {
  return WriteFixed(col, from, values, st_float);
}
BuildResult MiniFradBuilder::WriteValues(int64_t col, int64_t from, std::span<const double> values) {
  return WriteFixed(col, from, values, st_double);
}

BuildResult MiniFradBuilder::WriteTexts(int64_t col, int64_t from, std::span<const TextCell> cells) {
  // Adapts a span to the per-row writer. The lambda is called with absolute row numbers and maps
  // them back to span positions, so row `from` reads cells[0].
  return WriteTexts(col, from, cells.size(), [cells, from](int64_t row) { return cells[row - from]; });
}

BuildResult MiniFradBuilder::NoCells(int64_t col) const {
  return BuildResult::Fail("column '" + table_.ColNames[col] + "' holds no cells", col);
}

// The message names `written` as the row the next text must start at, because texts fill the
// column's heap slice in row order.
BuildResult MiniFradBuilder::TextsOutOfOrder(int64_t col, int64_t from) const {
  return BuildResult::Fail("column '" + table_.ColNames[col] + "': its texts are written in row order, from row " +
                               std::to_string(columns_[col].written),
                           col, from);
}

// The limit quoted is the column's own, set in Start: its textLimit, or the type's Width.
BuildResult MiniFradBuilder::TextTooLong(int64_t col, int64_t row, uint64_t length) const {
  return BuildResult::Fail("a text of " + std::to_string(length) + " bytes is longer than the " +
                               std::to_string(columns_[col].limit) + " bytes a " +
                               column_types_lookup[table_.ColTypes[col]].TypeName + " cell holds",
                           col, row);
}

BuildResult MiniFradBuilder::TextsOverflow(int64_t col, int64_t row) const {
  return BuildResult::Fail("column '" + table_.ColNames[col] + "': the texts overflow the declared text bytes", col,
                           row);
}

// Hands over the table only when it is complete. Every column with a storage class has NbRows
// cells written, and every column's texts end exactly at the end of its declared slice. Classless
// columns (stride 0) skip the cell count.
BuildResult MiniFradBuilder::Finish(MiniFrad& out) {
  if (!started_) return BuildResult::Fail("no table has been started");
  for (int64_t c = 0; c < table_.NbCols; ++c) {
    const ColumnState& state = columns_[c];
    const bool classless = table_.ColStride[c] == 0;
    if (!classless && state.written != table_.NbRows) {
      return BuildResult::Fail("column '" + table_.ColNames[c] + "': " + std::to_string(state.written) +
                                   " cells written for " + std::to_string(table_.NbRows) + " rows",
                               c);
    }
    if (state.heapAt != state.heapEnd) {
      return BuildResult::Fail("column '" + table_.ColNames[c] + "': its texts fill " +
                                   std::to_string(state.heapAt - state.heapBegin) + " of the " +
                                   std::to_string(state.heapEnd - state.heapBegin) + " bytes declared",
                               c);
    }
  }
  // The built table moves to `out`. table_ is then reset to a fresh table and the state cleared,
  // so the builder needs a new Start before further writes.
  out = std::move(table_);
  table_ = MiniFrad();
  columns_.clear();
  started_ = false;
  return {};
}
