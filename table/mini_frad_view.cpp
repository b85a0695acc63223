// Views of a MiniFrad: a complete stored table made of a range of rows, with
// the cells of those rows and their texts in a heap of its own.
#include <algorithm>
#include <tuple>

#include "bytestream/coding.h"
#include "table/cell_bytes.h"
#include "table/mini_frad.h"
#include "table/stream_staging.h"

namespace {

void StoreOffset(unsigned char* slot, uint64_t offset) {
  bytestream::EncodeFixed64(reinterpret_cast<char*>(slot), offset);
}

}  // namespace

// Where the texts of a view's rows come from, for one text column. When every
// text of the rows lies inside [lo, hi) of cMint (the rows' texts one after
// the other, as the editing operations keep them) that range is copied whole
// and the offsets move by base - lo. Otherwise the texts are packed one by
// one, so that an out-of-order heap still gives the right cells.
struct MiniFrad::TextSpan {
  long col = 0;
  uint64_t lo = 0;
  uint64_t hi = 0;
  bool packed = false;
  uint64_t size = 0;  // bytes the texts take in the view's heap
  uint64_t base = 0;  // where they start in the view's heap
};

MiniFrad::TextSpan MiniFrad::GetTextSpan(long col, long start, long end) const {
  TextSpan span;
  span.col = col;
  std::tie(span.lo, span.hi) = GetCMintRange(col, start, end - 1);
  const unsigned char* offsets = GetCTilePtr(start, col, 0);
  const unsigned char* lengths = GetCTilePtr(start, col, 1);
  bool inRange = span.lo <= span.hi && span.hi <= cMintSize;
  uint64_t packedSize = 0;
  for (long i = 0; i < end - start; ++i) {
    const auto offset = LoadCell<uint64_t>(offsets + TextStride.first * i);
    const auto length = LoadCell<uint16_t>(lengths + TextStride.second * i);
    inRange = inRange && offset >= span.lo && offset <= span.hi && length <= span.hi - offset;
    if (TextInHeap(offset, length)) packedSize += length;
  }
  span.packed = !inRange;
  span.size = span.packed ? packedSize : span.hi - span.lo;
  return span;
}

// `offsets` is the column's block in the view's cTile: `rows` offset slots
// (copied from this table), then `rows` length slots.
void MiniFrad::CopyViewTexts(const TextSpan& span, unsigned char* offsets, uint64_t rows,
                             unsigned char* heap) const {
  if (!span.packed) {
    MemCpy(heap + span.base, cMint + span.lo, span.hi - span.lo, 0);
    for (uint64_t i = 0; i < rows; ++i) {
      unsigned char* slot = offsets + TextStride.first * i;
      StoreOffset(slot, LoadCell<uint64_t>(slot) + span.base - span.lo);
    }
    return;
  }
  const unsigned char* lengths = offsets + TextStride.first * rows;
  uint64_t at = span.base;
  for (uint64_t i = 0; i < rows; ++i) {
    unsigned char* slot = offsets + TextStride.first * i;
    const auto offset = LoadCell<uint64_t>(slot);
    const auto length = LoadCell<uint16_t>(lengths + TextStride.second * i);
    if (!TextInHeap(offset, length)) {
      // A text outside this table's heap stays outside the view's.
      StoreOffset(slot, UINT64_MAX);
      continue;
    }
    MemCpy(heap + at, cMint + offset, length, 0);
    StoreOffset(slot, at);
    at += length;
  }
}

// View "cTile": the same column-major layout with `rows` rows. View "cMint":
// each text column's texts in column order, from that column's base.
void MiniFrad::CopyViewCells(long start, long rows, ByteStream& stream) const {
  const auto v = static_cast<uint64_t>(rows);
  auto* tile = reinterpret_cast<unsigned char*>(stream.AddBuffer("cTile", v * RowSize));
  if (tile == nullptr) return;
  std::vector<TextSpan> texts;
  uint64_t heapSize = 0;
  for (long c = 0; c < NbCols; ++c) {
    unsigned char* dst = tile + v * ColOffsets[c];
    if (StorageOf(c) != st_text) {
      MemCpy(dst, cTile + NbRows * ColOffsets[c] + start * ColStride[c], v * ColStride[c], 0);
      continue;
    }
    MemCpy(dst, GetCTilePtr(start, c, 0), v * TextStride.first, 0);
    MemCpy(dst + v * TextStride.first, GetCTilePtr(start, c, 1), v * TextStride.second, 0);
    texts.push_back(GetTextSpan(c, start, start + rows));
    texts.back().base = heapSize;
    heapSize += texts.back().size;
  }
  if (texts.empty()) {
    stream.AddBuffer("cMint", nullptr, 0);
    return;
  }
  auto* heap = reinterpret_cast<unsigned char*>(stream.AddBuffer("cMint", heapSize));
  if (heap == nullptr) return;
  // Adding "cMint" may have moved the block that holds "cTile".
  unsigned long tileSize = 0;
  tile = reinterpret_cast<unsigned char*>(stream.GetBufferPtr("cTile", tileSize));
  for (const TextSpan& span : texts) CopyViewTexts(span, tile + v * ColOffsets[span.col], v, heap);
}

void MiniFrad::AddViewToByteStream(long rowA, long rowB, ByteStream& stream, const std::string& name) const {
  // Rows before 0 and from NbRows on do not exist; a table whose layout does
  // not describe its storage has no rows to copy.
  const long rows = LayoutDescribesStorage() ? NbRows : 0;
  const long start = std::clamp(std::min(rowA, rowB), 0L, rows);
  const long end = std::clamp(std::max(rowA, rowB), 0L, rows);
  tablestream::WriteRecords(stream, {cTile, cMint}, [&](ByteStream& out) {
    AddHeaderRecords(out, name, end - start);
    out.AddInt64("ViewStart", start);
    out.AddInt64("NbRowsTotal", NbRows);
    if (end > start) {
      CopyViewCells(start, end - start, out);
      return;
    }
    out.AddBuffer("cTile", nullptr, 0);
    out.AddBuffer("cMint", nullptr, 0);
  });
}

ByteStream MiniFrad::GetViewByteStream(long rowA, long rowB, const std::string& name) const {
  ByteStream stream(false);
  AddViewToByteStream(rowA, rowB, stream, name);
  return stream;
}
