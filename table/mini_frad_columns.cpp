// Column editing of a MiniFrad: adding a column's metadata, a column of
// uninitialised cells, a text column or a date-time column; removing the last
// column's metadata, chosen columns with their cells and texts, or all rows.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "table/cell_bytes.h"
#include "table/cell_input.h"
#include "table/mini_frad.h"

using cellinput::StoreCell;

namespace {

// Views a buffer's char data as bytes for MemCpy and cMint.
unsigned char* AsBytes(char* p) {
  return reinterpret_cast<unsigned char*>(p);
}

// A new DATETIME column of uninitialised cells with its format set; null as
// NewColumn.
unsigned char* NewDateTimeColumn(MiniFrad& table, const std::string& name, const std::string& format) {
  // NewColumn can add the column and still return null when the table has no rows, since there is
  // then no row 0. Comparing NbCols sets the format whenever the column was added.
  const int64_t before = table.NbCols;
  unsigned char* cells = table.NewColumn(name, kDateTimeType, column_types_lookup[kDateTimeType].Width);
  if (table.NbCols != before) {
    table.ColFormat.back().Code = format;
    table.DateTimeSpecs.back().Set(format);
  }
  return cells;
}
}  // namespace

// Computes NbRows * RowSize as an unsigned product. Returns false when either factor is negative
// or the product overflows.
bool MiniFrad::LayoutTileSize(uint64_t& size) const {
  return NbRows >= 0 && RowSize >= 0 &&
         !__builtin_mul_overflow(static_cast<uint64_t>(NbRows), static_cast<uint64_t>(RowSize), &size);
}

// Only own buffers, files, or records with a stream attached can change size, and a read-only
// table never can.
bool MiniFrad::StorageResizable() const {
  if (ReadOnly) return false;
  return Backing == kOwnBuffers || Backing == kFiles || (Backing == kStreamRecords && Stream != nullptr);
}

// Changes metadata only; cTile and cMint stay as they are. Unknown types are ignored, as is any
// column that would push the row past INT32_MAX bytes. SyncMetadata then derives the rest, so a
// 10-byte text column pushed onto a 40-byte row sits at offset 40 and makes the row 50.
void MiniFrad::PushColumn(const std::string& name, int32_t type, int32_t size) {
  if (!IsKnownColumnType(type) || RowSize < 0 || RowSize + CellStride(type) > INT32_MAX) return;
  NbCols += 1;
  ColNames.push_back(name);
  ColTypes.push_back(type);
  ColSizes.push_back(size);
  SyncMetadata();
}

// Drops only the last column's metadata. On a table without columns it does nothing.
void MiniFrad::PopColumn() {
  if (NbCols <= 0) return;
  NbCols -= 1;
  if (!ColNames.empty()) ColNames.pop_back();
  if (!ColTypes.empty()) ColTypes.pop_back();
  if (!ColSizes.empty()) ColSizes.pop_back();
  SyncMetadata();
}

// A text type keeps `size` when it lies strictly between 0 and the type's width, else it takes the
// width. With width 65535, a size of 10 stays 10, while 0, -3 and 70000 give 65535; other types
// store their width. cTile grows before the metadata changes, so a failed resize leaves the table
// as it was. Returns the new column's first cell, which is null for a table without rows even
// though the column was added.
unsigned char* MiniFrad::NewColumn(const std::string& name, int32_t type, int32_t size) {
  if (ReadOnly || !IsKnownColumnType(type) || RowSize < 0) return nullptr;
  const ColumnTypes& e = column_types_lookup[type];
  const int32_t stride = CellStride(type);
  const int32_t stored = e.StorageType == st_text && size > 0 && size < e.Width ? size : e.Width;
  // The new block goes where the layout puts it, after NbRows * RowSize bytes.
  uint64_t tileSize = 0;
  if (RowSize + stride > INT32_MAX || NbRows < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(NbRows), static_cast<uint64_t>(RowSize + stride),
                             &tileSize) ||
      !ResizeCTile(tileSize)) {
    return nullptr;
  }
  PushColumn(name, type, stored);
  return GetCTilePtr(0, NbCols - 1, 0);
}

// Adds a column of the text type 6 and appends its texts to the end of cMint in row order. Each
// text is cut to the column's stored size. Rows past `texts` get one zero byte when nullFill is
// set, else an empty text, and texts past NbRows are ignored. For 3 rows, {ab} and nullFill, the
// heap grows by 2 + 1 + 1 = 4 bytes.
bool MiniFrad::AddColumn(const std::string& name, const std::vector<std::string>& texts, bool nullFill,
                         int32_t sizeLimit) {
  if (ReadOnly) return false;
  const uint64_t keptTile = cTileSize;
  if (NewColumn(name, 6, sizeLimit) == nullptr) return false;
  const long col = NbCols - 1;
  const auto limit = static_cast<uint64_t>(ColSizes[col]);
  const auto rows = static_cast<uint64_t>(NbRows);
  const uint64_t filled = std::min<uint64_t>(rows, texts.size());
  const uint64_t base = cMintSize;
  uint64_t total = nullFill ? rows - filled : 0;
  for (uint64_t i = 0; i < filled; ++i) total += std::min<uint64_t>(texts[i].size(), limit);
  uint64_t heapSize = 0;
  // On failure, the column's metadata is popped and cTile is shrunk back to its earlier size.
  if (__builtin_add_overflow(base, total, &heapSize) || !ResizeCMint(heapSize)) {
    PopColumn();
    ResizeCTile(keptTile);
    return false;
  }
  // Taken after the resize, which may have moved cTile inside a stream.
  unsigned char* offsets = GetCTilePtr(0, col, 0);
  unsigned char* lengths = GetCTilePtr(0, col, 1);
  uint64_t at = base;
  for (uint64_t i = 0; i < rows; ++i) {
    uint16_t length = 0;
    if (i < filled) {
      // For type 6 the stored size is at most its width, 65535, so the cut length fits in 16 bits.
      length = static_cast<uint16_t>(std::min<uint64_t>(texts[i].size(), limit));
      MemCpy(cMint + at, reinterpret_cast<const unsigned char*>(texts[i].data()), length, 0);
    } else if (nullFill) {
      length = 1;
      cMint[at] = 0;
    }
    // Every row gets an offset, even an empty text, so the column's offsets rise in row order, as
    // GetSize and RebuildTextHeap rely on.
    StoreCell(offsets + TextStride.first * i, at);
    StoreCell(lengths + TextStride.second * i, length);
    at += length;
  }
  return true;
}

// Copies the first min(count, NbRows) values raw, as consecutive 8-byte cells, and stores the
// int64 null in the remaining rows.
bool MiniFrad::AddColumnDT(const std::string& name, const int64_t* values, uint64_t count,
                           const std::string& format) {
  if (ReadOnly || values == nullptr) return false;
  unsigned char* cells = NewDateTimeColumn(*this, name, format);
  if (cells == nullptr) return false;
  const auto rows = static_cast<uint64_t>(NbRows);
  const uint64_t given = std::min(count, rows);
  MemCpy(cells, reinterpret_cast<const unsigned char*>(values), given * sizeof(int64_t), 0);
  for (uint64_t i = given; i < rows; ++i) StoreCell(cells + sizeof(int64_t) * i, _null_value_bigint);
  return true;
}

// Parses each row's text with one shared parser; rows past `texts` get the int64 null.
bool MiniFrad::AddColumnDT(const std::string& name, const std::vector<std::string>& texts,
                           const std::string& format) {
  if (ReadOnly) return false;
  unsigned char* cells = NewDateTimeColumn(*this, name, format);
  if (cells == nullptr) return false;
  IO_Datetimes::DatetimeParser parser;
  const auto rows = static_cast<uint64_t>(NbRows);
  for (uint64_t i = 0; i < rows; ++i) {
    const int64_t ns = i < texts.size()
                           ? cellinput::DatetimeFromText(texts[i].data(), texts[i].size(), parser)
                           : _null_value_bigint;
    StoreCell(cells + sizeof(int64_t) * i, ns);
  }
  return true;
}

// Sorts in ascending order and drops repeats, so {3, 1, 3, 2} becomes {1, 2, 3}.
template <typename T>
void MiniFrad::DedupVector(std::vector<T>& values) {
  if (values.size() < 2) return;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

template void MiniFrad::DedupVector<long>(std::vector<long>&);

// Adds `shift` to every offset slot of the column in unsigned arithmetic, so a shift of 0 - start
// moves offsets down. Moving a start of 10 to 0 turns an offset of 12 into 2.
void MiniFrad::RebaseTexts(long col, uint64_t shift, int64_t rows) {
  unsigned char* slot = GetCTilePtr(0, col, 0);
  for (int64_t r = 0; r < rows; ++r, slot += TextStride.first) {
    StoreCell(slot, LoadCell<uint64_t>(slot) + shift);  // wraps for a downward move
  }
}

// cMint rebuilt from the texts of the kept text columns, in column order:
// each column's range is copied whole and its offsets move with it.
bool MiniFrad::RebuildTextHeap(const std::vector<bool>& removed) {
  struct Part {
    long col;
    uint64_t start;
    uint64_t length;
  };
  // Each part is one kept text column's slice of the old heap.
  std::vector<Part> parts;
  uint64_t total = 0;
  for (long c = 0; c < NbCols; ++c) {
    if (removed[c] || StorageOf(c) != st_text) continue;
    // Clamped to the heap: a column whose texts break the row order keeps
    // what lies inside it, and its reads outside fail.
    auto [start, end] = GetCMintRange(static_cast<unsigned long>(c), 0, NbRows - 1);
    end = std::min(end, cMintSize);
    start = std::min(start, end);
    parts.push_back({c, start, end - start});
    total += end - start;  // each part lies in cMint, so the sum fits
  }
  AppCore::CharBuffer heap(total);  // may throw std::bad_alloc: nothing changed yet
  uint64_t at = 0;
  for (const Part& p : parts) {
    MemCpy(AsBytes(heap.Data) + at, cMint + p.start, p.length, 0);
    at += p.length;
  }
  // Own buffers swap in the new heap. Otherwise cMint is resized and the copy made first is
  // written back, because the resize may shrink or move cMint.
  bool resized = true;
  if (Backing == kOwnBuffers) {
    cMintBuffer = std::move(heap);
    cMint = AsBytes(cMintBuffer.Data);
    cMintSize = cMintBuffer.Size;
  } else {
    resized = ResizeCMint(total);
    MemCpy(cMint, AsBytes(heap.Data), std::min(total, cMintSize), 0);
  }
  at = 0;
  for (const Part& p : parts) {
    // Offsets are rebased only after the copy, each column shifting by its new start minus its old
    // one.
    RebaseTexts(p.col, at - p.start, NbRows);
    at += p.length;
  }
  return resized;
}

// Moves every kept column's block down over the blocks of the removed
// columns before it; blocks only move toward lower addresses.
void MiniFrad::CloseColumnGaps(const std::vector<bool>& removed) {
  // Reads ColOffsets and ColStride before they change, so it must run before the metadata is
  // erased. With 3 rows of int32, text and double, removing the text leaves a 30-byte gap, and the
  // double block moves from 42 to 12.
  const auto rows = static_cast<uint64_t>(NbRows);
  uint64_t gap = 0;
  for (long c = 0; c < NbCols; ++c) {
    const uint64_t bytes = rows * static_cast<uint64_t>(ColStride[c]);
    if (removed[c]) {
      gap += bytes;
    } else if (gap != 0 && bytes != 0) {
      unsigned char* from = cTile + rows * static_cast<uint64_t>(ColOffsets[c]);
      // Source and destination can overlap, hence memmove.
      std::memmove(from - gap, from, bytes);
    }
  }
}

// Sorts and deduplicates its own copy of the indices, then checks every index and the storage
// before changing anything. The text heap is rebuilt while the old offsets are still valid, and
// the cell blocks are packed down. The metadata is then erased from the highest index down, so the
// lower indices still name the same columns. A bad_alloc while building the heap returns false
// with nothing changed. With no indices, cells and heap stay put and cTile is resized to its
// current layout size.
bool MiniFrad::DeleteColumns(std::vector<long> indices) {
  if (ReadOnly) return false;
  DedupVector(indices);
  if (!indices.empty() && (indices.front() < 0 || indices.back() >= NbCols)) return false;
  if (!StorageResizable() || !LayoutDescribesStorage()) return false;
  std::vector<bool> removed(static_cast<size_t>(NbCols), false);
  bool textRemoved = false;
  for (long c : indices) {
    removed[c] = true;
    textRemoved = textRemoved || StorageOf(c) == st_text;
  }
  bool resized = true;
  if (textRemoved) {
    try {
      resized = RebuildTextHeap(removed);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  CloseColumnGaps(removed);
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
    const long c = *it;
    ColNames.erase(ColNames.begin() + c);
    ColTypes.erase(ColTypes.begin() + c);
    ColSizes.erase(ColSizes.begin() + c);
    ColFormat.erase(ColFormat.begin() + c);
    NbCols -= 1;
  }
  SyncMetadata();
  uint64_t tileSize = 0;
  // The new size is NbRows times the reduced RowSize.
  LayoutTileSize(tileSize);
  return ResizeCTile(tileSize) && resized;
}

// Keeps every column while both storage areas shrink to nothing. SyncByteStream is then called, so
// a table inside a stream leaves that stream holding the emptied table.
bool MiniFrad::DeleteAllRows() {
  if (ReadOnly) return false;
  NbRows = 0;
  ResizeCTile(0);
  ResizeCMint(0);
  SyncByteStream();
  return true;
}
