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

// Callers check the type codes first (MiniFrad::LayoutDescribesStorage).
bool IsTextColumn(const MiniFrad& t, long col) {
  return column_types_lookup[t.ColTypes[col]].StorageType == st_text;
}

// A column's block in cTile is one array per cell part: the fixed cells, or
// for a text column the offsets then the lengths. Part widths, 0 for none.
std::pair<uint64_t, uint64_t> PartWidths(const MiniFrad& t, long col) {
  if (IsTextColumn(t, col)) return {kOffsetWidth, kLengthWidth};
  return {static_cast<uint64_t>(t.ColStride[col]), 0};
}

uint64_t Offset(const unsigned char* slot) {
  return LoadCell<uint64_t>(slot);
}

uint64_t OffsetAt(const MiniFrad& t, long col, long row) {
  return Offset(t.GetCTilePtr(row, col, 0));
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
  if (!SameShape(a, b) || !a.LayoutDescribesStorage() || !b.LayoutDescribesStorage()) return false;
  if (__builtin_add_overflow(a.NbRows, b.NbRows, &plan.rows) ||
      __builtin_mul_overflow(static_cast<uint64_t>(plan.rows), static_cast<uint64_t>(a.RowSize),
                             &plan.cellBytes) ||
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

// The storage area has at least `need` addressable bytes.
bool Holds(const unsigned char* data, uint64_t size, uint64_t need) {
  return size >= need && (need == 0 || data != nullptr);
}

// Sizes of the table made of t's rows rows[0 .. count - 1]: its cTile, and
// the chosen texts packed. False when an index lies outside the table, a
// chosen text lies outside cMint, or a size overflows.
template <typename T>
bool SizeChosenRows(const MiniFrad& t, const T* rows, unsigned long count, uint64_t& tileBytes,
                    uint64_t& textBytes) {
  if (!t.LayoutDescribesStorage() || (count != 0 && rows == nullptr) || count > INT64_MAX ||
      __builtin_mul_overflow(uint64_t{count}, static_cast<uint64_t>(t.RowSize), &tileBytes)) {
    return false;
  }
  for (unsigned long i = 0; i < count; ++i) {
    if (rows[i] < 0 || rows[i] >= t.NbRows) return false;
  }
  textBytes = 0;
  for (long c = 0; c < t.NbCols; ++c) {
    if (!IsTextColumn(t, c)) continue;
    for (unsigned long i = 0; i < count; ++i) {
      const uint64_t offset = OffsetAt(t, c, rows[i]);
      const uint64_t length = LengthAt(t, c, rows[i]);
      if (offset > t.cMintSize || length > t.cMintSize - offset ||
          __builtin_add_overflow(textBytes, length, &textBytes)) {
        return false;
      }
    }
  }
  return true;
}

// Cell (rows[i], c) of t to cell (i, c) of `out`, part by part; text cells
// keep offsets into t's cMint for PackChosenTexts.
template <typename T>
void CopyChosenCells(const MiniFrad& t, const T* rows, MiniFrad& out) {
  const auto tRows = static_cast<uint64_t>(t.NbRows);
  const auto n = static_cast<uint64_t>(out.NbRows);
  for (long c = 0; c < t.NbCols; ++c) {
    const auto [first, second] = PartWidths(t, c);
    uint64_t part = t.ColOffsets[c];
    for (const uint64_t width : {first, second}) {
      const unsigned char* src = t.cTile + tRows * part;
      unsigned char* dst = out.cTile + n * part;
      for (uint64_t i = 0; i < n; ++i) {
        MiniFrad::MemCpy(dst + width * i, src + width * static_cast<uint64_t>(rows[i]), width, 0);
      }
      part += width;
    }
  }
}

// Copies each text of `out` (still an offset into t's cMint) to out's cMint,
// column after column and row after row, and points the slot at the copy.
void PackChosenTexts(const MiniFrad& t, MiniFrad& out) {
  uint64_t at = 0;
  for (long c = 0; c < out.NbCols; ++c) {
    if (!IsTextColumn(out, c)) continue;
    for (long i = 0; i < out.NbRows; ++i) {
      unsigned char* slot = out.GetCTilePtr(i, c, 0);
      const uint16_t length = LengthAt(out, c, i);
      MiniFrad::MemCpy(out.cMint + at, t.cMint + Offset(slot), length, 0);
      bytestream::EncodeFixed64(reinterpret_cast<char*>(slot), at);
      at += length;
    }
  }
}

// DeleteRows outside own buffers: `t`'s storage resized in place to `kept`'s
// and filled. Storage that cannot hold the kept rows is never written; when a
// failed resize leaves t's old rows where they were t stays as it was,
// otherwise it is left without rows.
bool TakeRowsInPlace(MiniFrad& t, const MiniFrad& kept) {
  const uint64_t oldTileBytes = t.cTileSize;
  const unsigned char* oldTile = t.cTile;
  if (!t.ResizeCTile(kept.cTileSize) || !Holds(t.cTile, t.cTileSize, kept.cTileSize)) {
    if (t.cTile == oldTile && t.cTileSize == oldTileBytes) return false;
  } else {
    MiniFrad::MemCpy(t.cTile, kept.cTile, kept.cTileSize, 0);
    if (t.ResizeCMint(kept.cMintSize) && Holds(t.cMint, t.cMintSize, kept.cMintSize)) {
      MiniFrad::MemCpy(t.cMint, kept.cMint, kept.cMintSize, 0);
      t.NbRows = kept.NbRows;
      return true;
    }
  }
  t.NbRows = 0;
  t.ResizeCTile(0);
  t.ResizeCMint(0);
  return false;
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

template <typename T>
MiniFrad MiniFrad::GenerateFromRows(const T* rows, unsigned long count, const std::string& name,
                                    const std::string& path) const {
  MiniFrad out;
  uint64_t tileBytes = 0;
  uint64_t textBytes = 0;
  // Checked before New, so that a refusal makes no files.
  if (!SizeChosenRows(*this, rows, count, tileBytes, textBytes)) return out;
  out.New(name, path);
  out.NbRows = static_cast<int64_t>(count);
  out.NbCols = NbCols;
  out.ColNames = ColNames;
  out.ColTypes = ColTypes;
  out.ColSizes = ColSizes;
  out.ColFormat = ColFormat;
  out.SyncMetadata();
  out.ResizeCTile(tileBytes);
  if (!Holds(out.cTile, out.cTileSize, tileBytes)) {
    out.Clear();
    return out;
  }
  CopyChosenCells(*this, rows, out);
  out.ResizeCMint(textBytes);
  if (!Holds(out.cMint, out.cMintSize, textBytes)) {
    out.Clear();
    return out;
  }
  PackChosenTexts(*this, out);
  return out;
}

template MiniFrad MiniFrad::GenerateFromRows<long>(const long*, unsigned long, const std::string&,
                                                   const std::string&) const;

MiniFrad MiniFrad::GenerateFromMask(const bool* mask, const std::string& name,
                                    const std::string& path) const {
  if (mask == nullptr && NbRows > 0) return MiniFrad();
  // Read as bytes: any non-zero byte selects its row.
  const auto* bytes = reinterpret_cast<const unsigned char*>(mask);
  std::vector<long> rows;
  for (long r = 0; r < NbRows; ++r) {
    if (bytes[r] != 0) rows.push_back(r);
  }
  return GenerateFromRows(rows.data(), rows.size(), name, path);
}

bool MiniFrad::DeleteRows(std::vector<long> indices) {
  if (ReadOnly || !LayoutDescribesStorage()) return false;
  const auto rows = static_cast<size_t>(NbRows);
  std::vector<unsigned char> keep(rows, 1);
  for (const long i : indices) {
    if (i >= 0 && i < NbRows) keep[static_cast<size_t>(i)] = 0;
  }
  MiniFrad kept = GenerateFromMask(reinterpret_cast<const bool*>(keep.data()), "", "");
  if (!kept.Loaded) return false;
  bool done = true;
  if (Backing == kOwnBuffers) {
    NbRows = kept.NbRows;
    cTileBuffer = std::move(kept.cTileBuffer);
    cMintBuffer = std::move(kept.cMintBuffer);
    cTile = reinterpret_cast<unsigned char*>(cTileBuffer.Data);
    cTileSize = cTileBuffer.Size;
    cMint = reinterpret_cast<unsigned char*>(cMintBuffer.Data);
    cMintSize = cMintBuffer.Size;
  } else {
    done = TakeRowsInPlace(*this, kept);
  }
  // A table working inside its stream keeps the stream's "NbRows" in step.
  SyncByteStream();
  return done;
}

MiniFrad MiniFrad::CombineToMiniFrad(const MiniFrad& a, const MiniFrad& b, const std::string& name) {
  CombinePlan plan;
  if (!PlanCombine(a, b, plan)) return MiniFrad();
  MiniFrad out;
  out.Name = name;
  out.Loaded = true;
  out.Backing = kOwnBuffers;
  out.Set(plan.rows, a.ColNames, a.ColTypes, CombineColSizes(a, b));
  out.ResizeCMint(plan.heapBytes);
  if (out.NbRows != plan.rows || !Holds(out.cTile, out.cTileSize, plan.cellBytes) ||
      !Holds(out.cMint, out.cMintSize, plan.heapBytes)) {
    return MiniFrad();
  }
  WriteCombined(a, b, plan, out.cTile, out.cMint);
  ZeroTail(out.cMint, plan.textBytes, out.cMintSize);
  out.ColFormat = a.ColFormat;
  out.DateTimeSpecs = a.DateTimeSpecs;
  return out;
}
