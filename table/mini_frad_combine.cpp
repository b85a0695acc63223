// Combining and deriving MiniFrad tables: tables of chosen rows, removal of
// rows in place, and the row-wise concatenation of two tables of the same
// shape, as a new table or written straight into a stream's records.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "bytestream/coding.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "table/stream_staging.h"

namespace {

constexpr uint64_t kOffsetWidth = MiniFrad::TextStride.first;
constexpr uint64_t kLengthWidth = MiniFrad::TextStride.second;

// Callers check the type codes first (LayoutDescribesStorage).
bool IsTextColumn(const MiniFrad& t, long col) {
  return column_types_lookup[t.ColTypes[col]].StorageType == st_text;
}

// A column's block in cTile is one array per cell part: the fixed cells, or
// for a text column the offsets then the lengths. Part widths, 0 for none.
std::pair<uint64_t, uint64_t> PartWidths(const MiniFrad& t, long col) {
  if (IsTextColumn(t, col)) return {kOffsetWidth, kLengthWidth};
  return {static_cast<uint64_t>(t.ColStride[col]), 0};
}

uint64_t OffsetAt(const MiniFrad& t, long col, long row) {
  return LoadCell<uint64_t>(t.GetCTilePtr(row, col, 0));
}

uint16_t LengthAt(const MiniFrad& t, long col, long row) {
  return LoadCell<uint16_t>(t.GetCTilePtr(row, col, 1));
}

// Adds `shift` (mod 2^64, so a downward move too) to `rows` offset slots.
void ShiftOffsets(unsigned char* slots, uint64_t rows, uint64_t shift) {
  for (uint64_t i = 0; i < rows; ++i) {
    char* slot = reinterpret_cast<char*>(slots + kOffsetWidth * i);
    bytestream::EncodeFixed64(slot, bytestream::DecodeFixed64(slot) + shift);
  }
}

// True when the layout fields are what SyncMetadata derives from ColTypes
// (every code in the catalogue), the column lists have NbCols entries, and
// cTile holds exactly NbRows rows of that layout. Only then may cells be
// addressed by ColOffsets and ColStride without reading outside cTile.
bool LayoutDescribesStorage(const MiniFrad& t) {
  if (t.NbRows < 0 || t.NbCols < 0) return false;
  const auto cols = static_cast<size_t>(t.NbCols);
  if (t.ColNames.size() != cols || t.ColTypes.size() != cols || t.ColSizes.size() != cols ||
      t.ColFormat.size() != cols || t.ColStride.size() != cols || t.ColOffsets.size() != cols) {
    return false;
  }
  int64_t rowSize = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (!IsKnownColumnType(t.ColTypes[c])) return false;
    const ColumnTypes& e = column_types_lookup[t.ColTypes[c]];
    const int64_t stride = e.StorageType == st_text ? kOffsetWidth + kLengthWidth : e.Width;
    if (t.ColStride[c] != stride || t.ColOffsets[c] != rowSize) return false;
    rowSize += stride;
  }
  uint64_t tileBytes = 0;
  if (rowSize != t.RowSize ||
      __builtin_mul_overflow(static_cast<uint64_t>(t.NbRows), static_cast<uint64_t>(rowSize), &tileBytes) ||
      tileBytes != t.cTileSize) {
    return false;
  }
  return (tileBytes == 0 || t.cTile != nullptr) && (t.cMintSize == 0 || t.cMint != nullptr);
}

// The part [lo, hi) of a table's cMint that one text column's texts cover.
struct TextRange {
  uint64_t lo = 0;
  uint64_t hi = 0;
  uint64_t Size() const { return hi - lo; }
};

// The column's range, from its first and last rows (GetCMintRange). False
// when the range leaves cMint or a row's text lies outside it (texts out of
// row order): the range could then not be copied whole.
bool ColumnTextRange(const MiniFrad& t, long col, TextRange& range) {
  std::tie(range.lo, range.hi) = t.GetCMintRange(col);
  if (range.lo > range.hi || range.hi > t.cMintSize) return false;
  for (long r = 0; r < t.NbRows; ++r) {
    const uint64_t offset = OffsetAt(t, col, r);
    if (offset < range.lo || offset > range.hi || LengthAt(t, col, r) > range.hi - offset) return false;
  }
  return true;
}

bool SameFormat(const ColumnFormat& x, const ColumnFormat& y) {
  return x.Code == y.Code && x.Formula == y.Formula && x.Theme == y.Theme && x.Reference == y.Reference &&
         x.DisplayName == y.DisplayName;
}

bool SameShape(const MiniFrad& a, const MiniFrad& b) {
  if (a.NbCols != b.NbCols || a.ColNames != b.ColNames || a.ColTypes != b.ColTypes ||
      a.ColFormat.size() != b.ColFormat.size()) {
    return false;
  }
  for (size_t c = 0; c < a.ColFormat.size(); ++c) {
    if (!SameFormat(a.ColFormat[c], b.ColFormat[c])) return false;
  }
  return true;
}

// Where one text column of a combined table takes its texts from, and where
// they start in the combined heap.
struct TextColumnPlan {
  long col = 0;
  TextRange a;
  TextRange b;
  uint64_t start = 0;
};

// Everything Combine writes, settled before a byte is written.
struct CombinePlan {
  int64_t rows = 0;
  uint64_t cellBytes = 0;  // rows * RowSize, the two cTiles together
  uint64_t heapBytes = 0;  // a.cMintSize + b.cMintSize, the room callers give
  uint64_t textBytes = 0;  // what the text columns fill of it
  std::vector<TextColumnPlan> texts;
};

bool PlanCombine(const MiniFrad& a, const MiniFrad& b, CombinePlan& plan) {
  if (!SameShape(a, b) || !LayoutDescribesStorage(a) || !LayoutDescribesStorage(b)) return false;
  if (__builtin_add_overflow(a.NbRows, b.NbRows, &plan.rows) ||
      __builtin_add_overflow(a.cTileSize, b.cTileSize, &plan.cellBytes) ||
      __builtin_add_overflow(a.cMintSize, b.cMintSize, &plan.heapBytes)) {
    return false;
  }
  uint64_t aUsed = 0;
  uint64_t bUsed = 0;
  for (long c = 0; c < a.NbCols; ++c) {
    if (!IsTextColumn(a, c)) continue;
    TextColumnPlan column;
    column.col = c;
    if (!ColumnTextRange(a, c, column.a) || !ColumnTextRange(b, c, column.b)) return false;
    // Columns sharing heap bytes could ask for more room than the heaps hold.
    aUsed += column.a.Size();
    bUsed += column.b.Size();
    if (aUsed > a.cMintSize || bUsed > b.cMintSize) return false;
    column.start = plan.textBytes;
    plan.textBytes += column.a.Size() + column.b.Size();
    plan.texts.push_back(column);
  }
  return true;
}

// Copies table t's arrays of column `col` into the column's block of an
// n-row cTile at `cells`, from row `at` on.
void CopyColumnRows(const MiniFrad& t, long col, unsigned char* cells, uint64_t n, uint64_t at) {
  const auto rows = static_cast<uint64_t>(t.NbRows);
  const auto [first, second] = PartWidths(t, col);
  uint64_t part = t.ColOffsets[col];
  for (const uint64_t width : {first, second}) {
    MiniFrad::MemCpy(cells + n * part + at * width, t.cTile + rows * part, rows * width, 0);
    part += width;
  }
}

// Combined layout: each column's block holds a's rows then b's; each text
// column's texts are a's range then b's, from the column's start in `texts`,
// and the copied offsets move with them.
void WriteCombined(const MiniFrad& a, const MiniFrad& b, const CombinePlan& plan, unsigned char* cells,
                   unsigned char* texts) {
  const auto n = static_cast<uint64_t>(plan.rows);
  const auto aRows = static_cast<uint64_t>(a.NbRows);
  for (long c = 0; c < a.NbCols; ++c) {
    CopyColumnRows(a, c, cells, n, 0);
    CopyColumnRows(b, c, cells, n, aRows);
  }
  for (const TextColumnPlan& column : plan.texts) {
    unsigned char* offsets = cells + n * a.ColOffsets[column.col];
    const uint64_t bStart = column.start + column.a.Size();
    MiniFrad::MemCpy(texts + column.start, a.cMint + column.a.lo, column.a.Size(), 0);
    MiniFrad::MemCpy(texts + bStart, b.cMint + column.b.lo, column.b.Size(), 0);
    ShiftOffsets(offsets, aRows, column.start - column.a.lo);
    ShiftOffsets(offsets + kOffsetWidth * aRows, n - aRows, bStart - column.b.lo);
  }
}

// The combined heap may be larger than the texts; its tail is zeroed so that
// no uninitialised byte is ever stored.
void ZeroTail(unsigned char* heap, uint64_t used, uint64_t size) {
  if (size > used) std::memset(heap + used, 0, size - used);
}

}  // namespace

std::vector<int32_t> MiniFrad::CombineColSizes(const MiniFrad& a, const MiniFrad& b) {
  const auto cols = static_cast<size_t>(a.NbCols);
  if (a.NbCols != b.NbCols || a.NbCols <= 0 || a.ColTypes != b.ColTypes || a.ColTypes.size() != cols ||
      a.ColSizes.size() != cols || b.ColSizes.size() != cols) {
    return {};
  }
  std::vector<int32_t> sizes = a.ColSizes;
  for (size_t c = 0; c < cols; ++c) {
    if (!IsKnownColumnType(a.ColTypes[c])) return {};
    if (column_types_lookup[a.ColTypes[c]].StorageType == st_text)
      sizes[c] = std::max(sizes[c], b.ColSizes[c]);
  }
  return sizes;
}

bool MiniFrad::Combine(const MiniFrad& a, const MiniFrad& b, unsigned char* cells, unsigned char* texts) {
  CombinePlan plan;
  if (!PlanCombine(a, b, plan)) return false;
  if ((plan.cellBytes != 0 && cells == nullptr) || (plan.textBytes != 0 && texts == nullptr)) return false;
  WriteCombined(a, b, plan, cells, texts);
  return true;
}

bool MiniFrad::CombineToByteStream(ByteStream& stream, const MiniFrad& first, const MiniFrad& second,
                                   const std::string& name) {
  CombinePlan plan;
  if (stream.IsView || !PlanCombine(first, second, plan)) return false;
  // The combined table's shape and sizes; linking gives it the two records as
  // storage, which Combine then fills.
  MiniFrad combined;
  combined.NbCols = first.NbCols;
  combined.ColNames = first.ColNames;
  combined.ColTypes = first.ColTypes;
  combined.ColFormat = first.ColFormat;
  combined.NbRows = plan.rows;
  combined.ColSizes = CombineColSizes(first, second);
  combined.cTileSize = plan.cellBytes;
  combined.cMintSize = plan.heapBytes;
  combined.SyncMetadata();
  bool linked = false;
  tablestream::WriteRecords(stream, {first.cTile, first.cMint, second.cTile, second.cMint},
                            [&](ByteStream& out) {
                              linked = combined.LinkToByteStream(out, name);
                              if (!linked) return;
                              WriteCombined(first, second, plan, combined.cTile, combined.cMint);
                              ZeroTail(combined.cMint, plan.textBytes, combined.cMintSize);
                            });
  return linked;
}
