// MiniFrad model and loading: construction, moves, clearing, loading from a
// stream, the derived column layout, the consistency check and resizing of
// the two storage areas.
#include "table/mini_frad.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "table/cell_bytes.h"

namespace {

// Buffer record pointers may come back as char, unsigned char or void.
template <typename P>
unsigned char* AsBytes(P* p) {
  return reinterpret_cast<unsigned char*>(p);
}

// Largest column count whose row size still fits the 32-bit column offsets.
constexpr int64_t kMaxColumns = INT32_MAX / 10;

}  // namespace

MiniFrad::MiniFrad() : cTileFile(false), cMintFile(false) {}

MiniFrad::MiniFrad(MiniFrad&& other) noexcept : cTileFile(false), cMintFile(false) {
  TakeOver(other);
}

MiniFrad& MiniFrad::operator=(MiniFrad&& other) noexcept {
  if (this != &other) {
    Clear();
    TakeOver(other);
  }
  return *this;
}

void MiniFrad::TakeOver(MiniFrad& other) {
  cTileSize = other.cTileSize;
  cMintSize = other.cMintSize;
  cTile = other.cTile;
  cMint = other.cMint;
  Name = std::move(other.Name);
  Path = std::move(other.Path);
  NbCols = other.NbCols;
  NbRows = other.NbRows;
  ColNames = std::move(other.ColNames);
  ColTypes = std::move(other.ColTypes);
  ColSizes = std::move(other.ColSizes);
  ColFormat = std::move(other.ColFormat);
  ColStride = std::move(other.ColStride);
  ColOffsets = std::move(other.ColOffsets);
  RowSize = other.RowSize;
  Loaded = other.Loaded;
  ReadOnly = other.ReadOnly;
  DateTimeSpecs = std::move(other.DateTimeSpecs);
  Backing = other.Backing;
  cTileBuffer = std::move(other.cTileBuffer);
  cMintBuffer = std::move(other.cMintBuffer);
  Stream = other.Stream;
  cTileFile = std::move(other.cTileFile);
  cMintFile = std::move(other.cMintFile);
  other.Clear();
}

void MiniFrad::Clear() {
  Name.clear();
  Path.clear();
  ColNames.clear();
  ColTypes.clear();
  ColSizes.clear();
  ColStride.clear();
  ColOffsets.clear();
  ColFormat.clear();
  DateTimeSpecs.clear();
  cTileSize = cMintSize = 0;
  NbCols = NbRows = RowSize = 0;
  cTile = cMint = nullptr;
  Loaded = ReadOnly = false;
  Backing = kNowhere;
  Stream = nullptr;
  cTileBuffer.Clear();
  cMintBuffer.Clear();
  cTileFile.ClearAll();
  cMintFile.ClearAll();
}

// Stored table records (keys of one stream):
//   "Name" string, "NbCols" int64, "NbRows" int64, "ColNames" string vector,
//   "ColFormat" stream vector of {"Code", "Formula", "Theme", "Reference",
//   "DisplayName"} (or, older, a string vector of codes), "ColTypes" and
//   "ColSizes" int32 vectors, "cTile" and "cMint" buffers.
bool MiniFrad::Load(ByteStream* stream, bool reference) {
  if (Loaded) Clear();
  if (stream == nullptr) return false;
  if (!ReadHeader(*stream)) {
    Clear();
    return false;
  }
  AttachStorage(stream, reference);
  SyncMetadata();
  const bool valid = Validate(true);
  if (valid) {
    Loaded = true;
  } else {
    Clear();
  }
  return valid;
}

// Reads the header and column metadata. A table file is outside input: the
// counts and lists must agree and every type code must be in the catalogue
// before anything is sized or looked up from them.
bool MiniFrad::ReadHeader(ByteStream& stream) {
  stream.GetString("Name", Name);
  stream.GetInt64("NbCols", NbCols);
  stream.GetInt64("NbRows", NbRows);
  stream.GetStringVector("ColNames", ColNames);

  std::vector<ByteStream> formats;
  std::vector<std::string> codes;
  if (stream.GetStreamVector("ColFormat", formats)) {
    ColFormat.resize(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
      ColumnFormat& f = ColFormat[i];
      formats[i].GetString("Code", f.Code);
      formats[i].GetString("Formula", f.Formula);
      formats[i].GetInt32Vector("Theme", f.Theme);
      formats[i].GetString("Reference", f.Reference);
      formats[i].GetString("DisplayName", f.DisplayName);
    }
  } else if (stream.GetStringVector("ColFormat", codes)) {
    ColFormat.assign(codes.size(), ColumnFormat());
    for (size_t i = 0; i < codes.size(); ++i) ColFormat[i].Code = std::move(codes[i]);
  }

  stream.GetInt32Vector("ColTypes", ColTypes);
  stream.GetInt32Vector("ColSizes", ColSizes);

  if (NbCols < 0 || NbCols > kMaxColumns || NbRows < 0) return false;
  const auto cols = static_cast<size_t>(NbCols);
  if (ColNames.size() != cols || ColTypes.size() != cols) return false;
  return std::all_of(ColTypes.begin(), ColTypes.end(), [](int32_t t) { return IsKnownColumnType(t); });
}

void MiniFrad::AttachStorage(ByteStream* stream, bool reference) {
  unsigned long tileSize = 0;
  unsigned long mintSize = 0;
  unsigned char* tile = AsBytes(stream->GetBufferPtr("cTile", tileSize));
  unsigned char* mint = AsBytes(stream->GetBufferPtr("cMint", mintSize));
  if (reference || stream->Mode == sm_buffer || stream->Mode == sm_file) {
    ReadOnly = reference;
    Backing = kStreamRecords;
    Stream = reference ? nullptr : stream;
    cTile = tile;
    cTileSize = tileSize;
    cMint = mint;
    cMintSize = mintSize;
    return;
  }
  ReadOnly = false;
  Backing = kOwnBuffers;
  ResizeCTile(tileSize);
  ResizeCMint(mintSize);
  MemCpy(cTile, tile, tileSize, 0);
  MemCpy(cMint, mint, mintSize, 0);
}

void MiniFrad::SyncMetadata() {
  RowSize = 0;
  const size_t cols = NbCols > 0 ? static_cast<size_t>(NbCols) : 0;
  ColSizes.resize(cols);
  ColStride.resize(cols);
  ColOffsets.resize(cols);
  ColFormat.resize(cols);
  DateTimeSpecs.resize(cols);
  for (size_t c = 0; c < cols; ++c) {
    // A column without a known type code is laid out as classless; Validate
    // then refuses the table for its type list.
    const bool known = c < ColTypes.size() && IsKnownColumnType(ColTypes[c]);
    const ColumnTypes& e = column_types_lookup[known ? ColTypes[c] : 0];
    ColOffsets[c] = static_cast<int32_t>(RowSize);
    const int32_t stride = CellStride(known ? ColTypes[c] : 0);
    if (e.StorageType != st_text) ColSizes[c] = e.Width;
    ColStride[c] = stride;
    if (known && ColTypes[c] == kDateTimeType) {
      DateTimeSpecs[c].Set(ColFormat[c].Code);
    } else {
      DateTimeSpecs[c].Clear();
    }
    RowSize += stride;
  }
}

bool MiniFrad::LayoutDescribesStorage() const {
  if (NbRows < 0 || NbCols < 0) return false;
  const auto cols = static_cast<size_t>(NbCols);
  if (ColNames.size() != cols || ColTypes.size() != cols || ColSizes.size() != cols ||
      ColFormat.size() != cols || ColStride.size() != cols || ColOffsets.size() != cols) {
    return false;
  }
  int64_t rowSize = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (!IsKnownColumnType(ColTypes[c])) return false;
    const int32_t stride = CellStride(ColTypes[c]);
    if (ColStride[c] != stride || ColOffsets[c] != rowSize) return false;
    rowSize += stride;
  }
  uint64_t tileBytes = 0;
  if (rowSize != RowSize ||
      __builtin_mul_overflow(static_cast<uint64_t>(NbRows), static_cast<uint64_t>(rowSize), &tileBytes) ||
      tileBytes > cTileSize) {
    return false;
  }
  return (tileBytes == 0 || cTile != nullptr) && (cMintSize == 0 || cMint != nullptr);
}

bool MiniFrad::Validate(bool checkData) {
  if (NbRows == 0) return true;
  uint64_t tileBytes = 0;
  if (NbRows < 0 || RowSize < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(NbRows), static_cast<uint64_t>(RowSize), &tileBytes) ||
      tileBytes != cTileSize) {
    return false;
  }
  const auto cols = static_cast<size_t>(std::max<int64_t>(NbCols, 0));
  if (NbCols < 0 || ColNames.size() != cols || ColTypes.size() != cols || ColSizes.size() != cols ||
      ColFormat.size() != cols) {
    return false;
  }
  if (!checkData) return true;
  if (tileBytes == 0 || cTile == nullptr) return false;
  uint64_t textEnd = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (StorageOf(static_cast<long>(c)) != st_text) continue;
    textEnd = std::max(textEnd, GetCMintRange(c, 0, NbRows - 1).second);
  }
  return cMintSize >= textEnd;
}

void MiniFrad::MemCpy(unsigned char* dst, const unsigned char* src, unsigned long length, int) {
  if (length != 0) std::memcpy(dst, src, length);
}

std::pair<uint64_t, uint64_t> MiniFrad::GetCMintRange(unsigned long col, long rowA, long rowB) const {
  if (NbRows <= 0 || cMintSize == 0 || cMint == nullptr || cTile == nullptr ||
      col >= static_cast<uint64_t>(NbCols) || StorageOf(static_cast<long>(col)) != st_text) {
    return {0, 0};
  }
  const long low = std::max(std::min(rowA, rowB), 0L);
  const long high = std::min(std::max(rowA, rowB), static_cast<long>(NbRows - 1));
  // A range wholly outside the rows covers nothing.
  if (low > high) return {0, 0};
  const unsigned char* offsets = cTile + NbRows * ColOffsets[col];
  const unsigned char* lengths = offsets + NbRows * TextStride.first;
  const auto first = LoadCell<uint64_t>(offsets + TextStride.first * low);
  const auto last = LoadCell<uint64_t>(offsets + TextStride.first * high);
  const auto lastLength = LoadCell<uint16_t>(lengths + TextStride.second * high);
  // Saturate instead of wrapping, so a bogus offset can never look small.
  uint64_t end = 0;
  if (__builtin_add_overflow(last, lastLength, &end)) end = UINT64_MAX;
  return {first, end};
}

// The two storage areas resize the same way; `Area` names one of them and the
// record key of the other, whose pointer a stream write may have moved.
struct MiniFrad::Area {
  unsigned char*& ptr;
  uint64_t& size;
  AppCore::CharBuffer& buffer;
  AppCore::FileEngine& file;
  const char* key;
  unsigned char*& otherPtr;
  uint64_t& otherSize;
  const char* otherKey;
};

bool MiniFrad::ResizeArea(const Area& a, unsigned long size) {
  if (ReadOnly) return false;
  switch (Backing) {
    case kOwnBuffers:
      try {
        a.buffer.Resize(size);
      } catch (const std::bad_alloc&) {
        return false;  // the buffer is left as it was
      }
      a.ptr = AsBytes(a.buffer.Data);
      a.size = a.buffer.Size;
      return true;
    case kStreamRecords: {
      if (Stream == nullptr) return false;
      char* added = Stream->AddBuffer(a.key, size);
      // Writing may move the stream's block, so the other area is taken again.
      unsigned long otherSize = 0;
      a.otherPtr = AsBytes(Stream->GetBufferPtr(a.otherKey, otherSize));
      a.otherSize = otherSize;
      if (added == nullptr) {
        // Refused (a view, or no memory): the area is whatever record the stream still holds.
        unsigned long ownSize = 0;
        a.ptr = AsBytes(Stream->GetBufferPtr(a.key, ownSize));
        a.size = ownSize;
        return false;
      }
      a.ptr = AsBytes(added);
      a.size = size;
      return true;
    }
    case kFiles: {
      const bool resized = a.file.ResizeFile(size);
      a.ptr = AsBytes(a.file.Data);
      a.size = a.file.UseMemoryMap ? a.file.Mapped.Size : a.file.Basic.Size;
      return resized;
    }
    default:
      return false;
  }
}

bool MiniFrad::ResizeCTile(unsigned long size) {
  return ResizeArea({cTile, cTileSize, cTileBuffer, cTileFile, "cTile", cMint, cMintSize, "cMint"}, size);
}

bool MiniFrad::ResizeCMint(unsigned long size) {
  return ResizeArea({cMint, cMintSize, cMintBuffer, cMintFile, "cMint", cTile, cTileSize, "cTile"}, size);
}
